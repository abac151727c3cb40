// Who wins, layer by layer: the system's file, a mandatory key in it, the
// user's file, a class profile (--config), the command line and the panel,
// as the game plays them and as --show-config and the panel's note name them.
#include <string>
#include <vector>

#include "app/settings/config_file.hpp"
#include "app/settings/resolve_settings.hpp"
#include "support/game_fixture.hpp"

namespace lp::test {
namespace {

using config::Tier;

constexpr const char* kSystem = "/etc/xdg/little-puzzles/little-puzzles.conf";
constexpr const char* kUser = "/home/pupil/.config/little-puzzles/little-puzzles.conf";
constexpr const char* kProfile = "/srv/class/red.conf";

struct Layers {
    const char* system = "";
    const char* user = "";
    const char* profile = "";
    const char* option = nullptr;  // --difficulty
};

config::Settings layered(const Layers& l, std::vector<std::string>& messages) {
    config::Settings s;
    config::parseConfig(kSystem, l.system, s, messages, Tier::System);
    config::parseConfig(kUser, l.user, s, messages, Tier::User);
    config::parseConfig(kProfile, l.profile, s, messages, Tier::Profile);
    if (l.option) {
        EXPECT_EQ(s.set("difficulty", l.option, {config::kCommandLine, 0, Tier::CommandLine}), std::nullopt);
    }
    return s;
}

// describe()'s source of one key, the text in its last parentheses.
std::string sourceOf(const config::Settings& s, std::string_view key) {
    for (const std::string& line : s.describe())
        if (line.rfind(std::string(key) + " ", 0) == 0) {
            const size_t open = line.rfind("  (");
            return line.substr(open + 3, line.size() - open - 4);
        }
    return "(no line)";
}

struct PrecedenceCase {
    const char* name;
    Layers layers;
    const char* panel;   // the box a grown-up ticks before OK, or none
    const char* want;    // the difficulty in force after the panel
    std::string source;  // --show-config's source of difficulty
    const char* note;    // the panel's hint when the difficulty is locked; nullptr: not locked
};

const std::string sys1 = std::string(kSystem) + ":1";

const PrecedenceCase kCases[] = {
    {"SystemAlone", {"difficulty = hard"}, nullptr, "Hard", sys1, nullptr},
    {"UserOverSystem", {"difficulty = hard", "difficulty = normal"}, nullptr, "Normal", std::string(kUser) + ":1",
     nullptr},
    {"MandatoryOverUser", {"difficulty = hard\nmandatory = difficulty", "difficulty = normal"}, nullptr, "Hard",
     sys1 + ", mandatory", "This computer's settings file chooses:"},
    {"MandatoryOverProfile", {"difficulty = hard\nmandatory = difficulty", "", "difficulty = easy"}, nullptr, "Hard",
     sys1 + ", mandatory", "This computer's settings file chooses:"},
    {"MandatoryOverPanel", {"difficulty = hard\nmandatory = difficulty"}, "EasyCheckbox", "Hard",
     sys1 + ", mandatory", "This computer's settings file chooses:"},
    {"ProfileOverUser", {"difficulty = hard", "difficulty = normal", "difficulty = easy"}, nullptr, "Easy",
     std::string(kProfile) + ":1", nullptr},
    {"OptionOverMandatory", {"difficulty = hard\nmandatory = difficulty", "difficulty = normal", "", "easy"},
     "NormalCheckbox", "Easy", std::string("command line, over the mandatory key of ") + kSystem + ":2",
     "This run's command line chooses:"},
    {"OptionOverProfile", {"", "", "difficulty = hard", "normal"}, nullptr, "Normal", "command line", nullptr},
    {"PanelOverSystem", {"difficulty = hard"}, "EasyCheckbox", "Easy", sys1, nullptr},
    {"PanelOverProfile", {"", "", "difficulty = easy"}, "HardCheckbox", "Hard", std::string(kProfile) + ":1",
     nullptr},
    {"PanelOverOption", {"", "", "", "easy"}, "HardCheckbox", "Hard", "command line", nullptr},
    // The user's own lock is named as the user's, not the computer's.
    {"UsersLockNamesTheUser", {"", "difficulty = normal\nlock-difficulty = true"}, "HardCheckbox", "Normal",
     std::string(kUser) + ":1", "This user's settings file chooses:"},
    {"ProfilesLockNamesTheProfile", {"", "", "lock-difficulty = true\ndifficulty = hard"}, nullptr, "Hard",
     std::string(kProfile) + ":2", "The class profile chooses:"},
};

void PrintTo(const PrecedenceCase& c, std::ostream* os) { *os << c.name; }

class Precedence : public GameFixture, public testing::WithParamInterface<PrecedenceCase> {
public:
    void SetUp() override {}
};

TEST_P(Precedence, DifficultyInForceAndItsSource) {
    const PrecedenceCase& c = GetParam();
    std::vector<std::string> messages;
    const config::Settings s = layered(c.layers, messages);
    EXPECT_EQ(sourceOf(s, "difficulty"), c.source);
    settings = resolveSettings(s);
    GameFixture::SetUp();
    ASSERT_TRUE(app);
    Point b = at("Settings_btn");
    down(3, b.x, b.y);
    env.advance(179);
    up(3, b.x, b.y);
    ASSERT_TRUE(anyClip("settings")->visible());
    if (c.note)
        EXPECT_EQ(anyClip("hint")->text(), c.note);
    else
        EXPECT_EQ(anyClip("hint")->text(), "How close a piece must come to snap:");
    if (c.panel) tap(c.panel);
    tap("okbtn");
    EXPECT_EQ(*F().Difficulty, c.want);
}

INSTANTIATE_TEST_SUITE_P(Settings, Precedence, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<PrecedenceCase>& info) { return std::string(info.param.name); });

// A user's or a profile's line for a mandatory key is refused with its reason in the log;
// mandatory itself is the system's only, and names known keys only.
TEST(Mandatory, RefusedLinesSayWhy) {
    std::vector<std::string> messages;
    layered({"mandatory = kiosk, Scan, speed\nkiosk = true", "kiosk = false\nmandatory = music", "scan = 900"},
            messages);
    EXPECT_EQ(messages, (std::vector<std::string>{
                            std::string(kSystem) + ":1: mandatory names unknown keys: \"speed\"",
                            std::string(kUser) + ":1: kiosk is mandatory (" + sys1 + "), this line is ignored",
                            std::string(kUser) + ":2: mandatory is read only in a system settings file",
                            std::string(kProfile) + ":1: scan is mandatory (" + sys1 + "), this line is ignored",
                        }));
}

// A mandatory toggle and scan step: the system's value holds, the panel greys the box and
// its taps change nothing, nothing is stored.
class MandatoryPanel : public GameFixture {
public:
    void SetUp() override {}
};

TEST_F(MandatoryPanel, ToggleAndScanHoldAgainstThePanel) {
    std::vector<std::string> messages;
    settings = resolveSettings(layered({"mandatory = tap-to-place, scan\ntap-to-place = off\nscan = 2000",
                                        "tap-to-place = on\nscan = 1000"},
                                       messages));
    storage.open("TapToPlace")->set("TapToPlace", "on");
    storage.open("SwitchScan")->set("ScanMs", "3000");
    GameFixture::SetUp();
    ASSERT_TRUE(app);
    EXPECT_FALSE(F().TapToPlace);
    Point b = at("Settings_btn");
    down(3, b.x, b.y);
    env.advance(179);
    up(3, b.x, b.y);
    ClipPtr box = anyClip("TapCheckbox");
    EXPECT_LT(box->alpha(), 0.5);
    tap("TapCheckbox");
    tap("ScanButton");
    tap("okbtn");
    EXPECT_FALSE(F().TapToPlace);
    EXPECT_EQ(box->currentFrame(), 1);
    EXPECT_EQ(storage.stores["TapToPlace"]->flushes, 0);
    EXPECT_EQ(storage.stores["SwitchScan"]->values["ScanMs"], "3000");
    EXPECT_EQ(storage.stores["SwitchScan"]->flushes, 0);
}

}  // namespace
}  // namespace lp::test
