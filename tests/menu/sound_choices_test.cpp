// The settings panel's sound choices: the music on or off and the voices' and effects'
// volume in five steps. A tap changes the choice in memory, a save keeps it and the
// audio follows; a stored choice, the settings files, the options and a mandatory key
// decide which holds.
#include <algorithm>
#include <optional>

#include "app/settings/config_file.hpp"
#include "app/settings/resolve_settings.hpp"
#include "support/game_fixture.hpp"

namespace lp::test {
namespace {

class SoundChoices : public GameFixture {
public:
    void SetUp() override {}
    void launch(const GameSettings& s) {
        settings = s;
        GameFixture::SetUp();
        ASSERT_TRUE(app);
    }
    void openPanel() {
        Point b = at("Settings_btn");
        down(3, b.x, b.y);
        env.advance(179);
        up(3, b.x, b.y);
        ASSERT_TRUE(anyClip("settings")->visible());
    }
    size_t count(const std::string& call) const { return std::count(audio.calls.begin(), audio.calls.end(), call); }
    bool musicStarted() const {
        return std::any_of(audio.calls.begin(), audio.calls.end(), [](const std::string& c) { return c.rfind("music ", 0) == 0; });
    }
    // What a control shows: a box's frame, a button's label.
    std::string shows(const std::string& control) {
        ClipPtr c = anyClip(control);
        return control == "VolumeButton" ? c->text() : "frame " + std::to_string(c->currentFrame());
    }
};

// Each tap steps its control and clicks; the audio hears of it only at the save.
TEST_F(SoundChoices, EachTapStepsItsControlInMemory) {
    const struct {
        const char* control;
        std::vector<std::string> steps;  // what it shows when the panel opens, then after each tap
    } cases[] = {
        {"MusicCheckbox", {"frame 2", "frame 1", "frame 2"}},
        {"VolumeButton", {"Volume: 100%", "Volume: 70%", "Volume: 50%", "Volume: 35%", "Volume: 25%", "Volume: 100%"}},
    };
    launch(GameSettings{});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        G().home();
        openPanel();
        EXPECT_EQ(shows(c.control), c.steps.front());
        clearCalls();
        for (size_t i = 1; i < c.steps.size(); ++i) {
            tap(c.control);
            EXPECT_EQ(shows(c.control), c.steps[i]) << "after tap " << i;
        }
        EXPECT_EQ(sounds(), std::vector<std::string>(c.steps.size() - 1, "button"));
        EXPECT_EQ(audio.calls.size(), c.steps.size() - 1) << "nothing but the clicks before the save";
        EXPECT_TRUE(F().MusicOn);
        tap("okbtn");
    }
}

// A save turns the music off at once and keeps it off at the next menu entry and after an
// activation; the volume is handed to the audio before the click. Turning the music on
// again starts it.
TEST_F(SoundChoices, ASavedChoiceActsAtOnceAndHolds) {
    launch(GameSettings{});
    ASSERT_TRUE(F().musicPlaying);
    openPanel();
    tap("MusicCheckbox");
    tap("VolumeButton");
    tap("VolumeButton");
    clearCalls();
    tap("okbtn");
    EXPECT_EQ(audio.calls, (std::vector<std::string>{"volume 50", "stopall", "sound button"}));
    EXPECT_FALSE(F().musicPlaying);
    EXPECT_EQ(storage.stores["Music"]->flushed, (std::map<std::string, std::string>{{"MusicOn", "off"}}));
    EXPECT_EQ(storage.stores["Volume"]->flushed, (std::map<std::string, std::string>{{"VolumePercent", "50"}}));
    clearCalls();
    G().home();
    env.dispatchApp("deactivate");
    env.dispatchApp("activate");
    EXPECT_FALSE(musicStarted());
    EXPECT_EQ(count("volume 50"), 0u) << "the audio plays at 50 already";
    openPanel();
    EXPECT_EQ(shows("VolumeButton"), "Volume: 50%");
    EXPECT_EQ(shows("MusicCheckbox"), "frame 1");
    tap("MusicCheckbox");
    tap("okbtn");
    EXPECT_TRUE(musicStarted());
    EXPECT_TRUE(F().musicPlaying);
}

struct InForceCase {
    const char* name;
    const char* storedMusic;   // the store's MusicOn, or absent
    const char* storedVolume;  // the store's VolumePercent, or absent
    std::vector<std::pair<config::Tier, std::string>> lines;  // settings files' lines and options, as "key=value"
    bool music;
    int volume;
    bool told;    // the audio is given the volume before the first sound
    bool locked;  // both controls greyed, their taps change nothing
};

void PrintTo(const InForceCase& c, std::ostream* os) { *os << c.name; }

class SoundInForce : public SoundChoices, public testing::WithParamInterface<InForceCase> {};

using config::Tier;

TEST_P(SoundInForce, AtLaunchAndAgainstThePanel) {
    const InForceCase& c = GetParam();
    config::Settings s;
    for (const auto& [tier, line] : c.lines) {
        const size_t eq = line.find('=');
        const config::Source from = tier == Tier::CommandLine ? config::Source{config::kCommandLine, 0, tier}
                                                              : config::Source{"little-puzzles.conf", 1, tier};
        ASSERT_EQ(s.set(line.substr(0, eq), line.substr(eq + 1), from), std::nullopt) << line;
    }
    if (c.storedMusic) storage.open("Music")->set("MusicOn", c.storedMusic);
    if (c.storedVolume) storage.open("Volume")->set("VolumePercent", c.storedVolume);
    launch(resolveSettings(s));
    EXPECT_EQ(F().MusicOn, c.music);
    EXPECT_EQ(musicStarted(), c.music);
    ASSERT_FALSE(audio.calls.empty());
    if (c.told) {
        EXPECT_EQ(audio.calls.front(), "volume " + std::to_string(c.volume));
        EXPECT_EQ(count(audio.calls.front()), 1u);
    } else {
        EXPECT_EQ(audio.calls.front().rfind("volume", 0), std::string::npos) << audio.calls.front();
    }
    openPanel();
    EXPECT_EQ(shows("VolumeButton"), "Volume: " + std::to_string(c.volume) + "%");
    EXPECT_EQ(shows("MusicCheckbox"), c.music ? "frame 2" : "frame 1");
    for (const char* control : {"MusicCheckbox", "VolumeButton"})
        EXPECT_EQ(anyClip(control)->alpha() < 0.5, c.locked) << control;
    tap("MusicCheckbox");
    tap("VolumeButton");
    tap("okbtn");
    G().home();
    if (c.locked) {
        EXPECT_EQ(F().MusicOn, c.music);
        EXPECT_EQ(storage.stores["Music"]->flushes + storage.stores["Volume"]->flushes, 0);
    } else {
        EXPECT_EQ(storage.stores["Music"]->values.at("MusicOn"), c.music ? "off" : "on");
        EXPECT_EQ(storage.stores["Volume"]->flushes, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, SoundInForce, testing::Values(
    InForceCase{"NothingSet", nullptr, nullptr, {}, true, 100, false, false},
    InForceCase{"Stored", "off", "35", {}, false, 35, true, false},
    InForceCase{"AStoredTextNotALevelIsNoChoice", "loud", "200", {}, true, 100, false, false},
    InForceCase{"FilesAreTheDefault", nullptr, nullptr, {{Tier::User, "music=off"}, {Tier::User, "volume=70"}},
                false, 70, true, false},
    InForceCase{"StoredOverTheFiles", "on", "35", {{Tier::System, "music=off"}, {Tier::System, "volume=70"}},
                true, 35, true, false},
    InForceCase{"OptionsOverTheStore", "on", "35",
                {{Tier::User, "volume=70"}, {Tier::CommandLine, "music=off"}, {Tier::CommandLine, "volume=60"}},
                false, 60, true, false},
    InForceCase{"MandatoryOverTheStore", "on", "35",
                {{Tier::System, "mandatory=music, volume"}, {Tier::System, "music=off"}, {Tier::System, "volume=70"}},
                false, 70, true, true}),
    [](const testing::TestParamInfo<InForceCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lp::test
