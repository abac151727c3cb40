// The settings files: lines, values, bad lines, junk, which files are read
// and which one wins.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "app/settings/config_file.hpp"
#include "app/settings/resolve_settings.hpp"

namespace fs = std::filesystem;

namespace lp::config {
namespace {

// The describe() line of one key: "KEY = VALUE  (SOURCE)" with the padding squeezed.
std::string shown(const Settings& s, std::string_view key) {
    for (std::string line : s.describe()) {
        // The space after the key keeps it from matching a longer key that begins the same way.
        if (line.rfind(std::string(key) + " ", 0) != 0) continue;
        std::string squeezed;
        // A space is kept only when the character kept before it is not one, so "volume          =
        // 55" becomes "volume = 55".
        for (char c : line)
            if (c != ' ' || squeezed.empty() || squeezed.back() != ' ') squeezed += c;
        return squeezed;
    }
    // A missing key comes back as readable text, so the comparison in the test fails and names the
    // key.
    return "(no line for " + std::string(key) + ")";
}

// Stands in for the process environment, so the tests do not depend on the machine's own
// variables. The lambda holds its own copy of the map and may outlive the argument. A variable set
// to nothing is still returned, unlike one that is missing, which gives nullopt.
GetEnv envOf(std::map<std::string, std::string> vars) {
    return [vars](const std::string& name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

// `key` names the line of describe() to look at, which need not be the key being set: "mandatory =
// kiosk" is checked on kiosk's line.
struct GoodLine {
    const char* line;
    const char* key;
    const char* value;  // as --show-config shows it
};

TEST(ConfigFile, GoodLinesSetTheirKeyAndSayWhere) {
    // Between them the cases show that case and outer blanks do not matter, that a trailing
    // carriage return is dropped, that "075" is read as 75, and that yes and on mean the same. The
    // number cases sit on the limits, such as 0 and 100 for volume. A path keeps its inner space
    // and its case.
    const GoodLine cases[] = {
        {"difficulty = hard", "difficulty", "hard"},
        {"   difficulty=Normal   ", "difficulty", "normal"},
        {"difficulty = EASY   # for the little ones", "difficulty", "easy"},
        {"lock-difficulty = true", "lock-difficulty", "true"},
        {"kiosk = on", "kiosk", "true"},
        {"kiosk=false\r", "kiosk", "false"},
        {"music = off", "music", "off"},
        {"music = yes", "music", "on"},
        {"tap-to-place = on", "tap-to-place", "on"},
        {"volume = 0", "volume", "0"},
        {"volume = 100", "volume", "100"},
        {"\tVolume\t=\t075", "volume", "75"},
        {"home-after-idle = 90", "home-after-idle", "90"},
        {"home-after-idle = 86400", "home-after-idle", "86400"},
        {"home-after-idle = OFF", "home-after-idle", "off"},
        {"adult-gate = hold+task", "adult-gate", "hold+task"},
        {"adult-gate = hold", "adult-gate", "hold"},
        {"voice = slt_2.1-slow", "voice", "slt_2.1-slow"},
        {"scan = 500", "scan", "500"},
        {"scan = 5000", "scan", "5000"},
        {"puzzles = garden, Orchard ,space", "puzzles", "garden, orchard, space"},
        {"recorder = off", "recorder", "off"},
        {"store-buttons = no", "store-buttons", "off"},
        {"hide-cursor = yes", "hide-cursor", "on"},
        {"log-file = /var/log/little-puzzles/pupil 3.log", "log-file", "/var/log/little-puzzles/pupil 3.log"},
        {"mandatory = kiosk", "kiosk", "false (default, mandatory)"},
    };
    for (const GoodLine& c : cases) {
        SCOPED_TRACE(c.line);
        // A fresh Settings for each case, so that no value carries over from the line before.
        Settings s;
        std::vector<std::string> messages;
        parseConfig("/etc/xdg/little-puzzles/little-puzzles.conf", std::string("# settings\n\n") + c.line + "\n", s,
                    messages);
        EXPECT_EQ(messages, std::vector<std::string>{});
        const std::string value = c.value;
        // A value with a parenthesis already carries its source. For "mandatory = kiosk" that is
        // "false (default, mandatory)", as the line marks the key without giving it a value.
        EXPECT_EQ(shown(s, c.key), std::string(c.key) + " = " + value +
                                       (value.find('(') != std::string::npos
                                            ? ""
                                            : " (/etc/xdg/little-puzzles/little-puzzles.conf:3)"));
    }
}

TEST(ConfigFile, TypedValues) {
    Settings s;
    std::vector<std::string> messages;
    parseConfig("f", "difficulty = hard\nlock-difficulty = on\nmusic = off\nvolume = 40\nhome-after-idle = off\n"
                     "adult-gate = hold+task\n",
                s, messages);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(s.difficulty.value, Difficulty::Hard);
    // The text form has a capital, unlike the lower-case word of the file and of describe().
    EXPECT_EQ(difficultyText(*s.difficulty.value), "Hard");
    EXPECT_EQ(s.lockDifficulty.value, true);
    EXPECT_EQ(s.toggle("music").value, false);
    EXPECT_EQ(s.volume.value, 40);
    // volume is on the fourth line of the text; the source is written as file, colon, line.
    EXPECT_EQ(s.volume.from.text(), "f:4");
    EXPECT_EQ(s.homeAfterIdle.value, 0);  // off, set on purpose: overrides a less important file
    EXPECT_EQ(s.adultGate.value, AdultGate::HoldTask);
    // Neither key is in the text, so parsing must leave both without a value.
    EXPECT_FALSE(s.kiosk.value);
    EXPECT_FALSE(s.voice.value);
}

// The test adds the file and line in front, so the table holds just the wording.
struct BadLine {
    const char* line;
    const char* message;  // after "f.conf:2: "
};

TEST(ConfigFile, EachBadLineIsReportedOnceAndChangesNothing) {
    // Numbers are tried just outside their limits, such as 101 and -1 for volume, and with twenty
    // digits, too many for 64 bits, which must be refused and not wrap round. In "volume = # loud"
    // the comment goes first, which leaves no value to judge. A list of puzzles is refused as a
    // whole when one entry is empty, repeated or has a blank inside.
    const BadLine cases[] = {
        {"difficulty = extreme", "bad value \"extreme\" for difficulty: expected easy, normal or hard"},
        {"volume = 101", "bad value \"101\" for volume: expected a whole number from 0 to 100"},
        {"volume = -1", "bad value \"-1\" for volume: expected a whole number from 0 to 100"},
        {"volume = 50%", "bad value \"50%\" for volume: expected a whole number from 0 to 100"},
        {"volume = 99999999999999999999", "bad value \"99999999999999999999\" for volume: expected a whole number from 0 to 100"},
        {"volume = 5 0", "bad value \"5 0\" for volume: expected a whole number from 0 to 100"},
        {"home-after-idle = 0", "bad value \"0\" for home-after-idle: expected seconds from 1 to 86400, or off"},
        {"home-after-idle = 86401", "bad value \"86401\" for home-after-idle: expected seconds from 1 to 86400, or off"},
        {"home-after-idle = 2m", "bad value \"2m\" for home-after-idle: expected seconds from 1 to 86400, or off"},
        {"scan = 499", "bad value \"499\" for scan: expected a whole number from 500 to 5000"},
        {"scan = 5001", "bad value \"5001\" for scan: expected a whole number from 500 to 5000"},
        {"kiosk = maybe", "bad value \"maybe\" for kiosk: expected true or false (or on, off)"},
        {"music = 1", "bad value \"1\" for music: expected true or false (or on, off)"},
        {"adult-gate = task", "bad value \"task\" for adult-gate: expected hold or hold+task"},
        {"voice = ../../etc", "bad value \"../../etc\" for voice: expected a voice name (letters, digits, '-', '_', '.')"},
        {"voice = .hidden", "bad value \".hidden\" for voice: expected a voice name (letters, digits, '-', '_', '.')"},
        {"voice = two words", "bad value \"two words\" for voice: expected a voice name (letters, digits, '-', '_', '.')"},
        {"puzzles = garden,,space", "bad value \"garden,,space\" for puzzles: expected puzzles' names (--list-puzzles), each once, with commas between"},
        {"puzzles = garden, garden", "bad value \"garden, garden\" for puzzles: expected puzzles' names (--list-puzzles), each once, with commas between"},
        {"puzzles = big cats", "bad value \"big cats\" for puzzles: expected puzzles' names (--list-puzzles), each once, with commas between"},
        {"recorder = sometimes", "bad value \"sometimes\" for recorder: expected true or false (or on, off)"},
        {"mandatory = colour", "mandatory names unknown keys: \"colour\""},
        {"mandatory = mandatory", "mandatory names unknown keys: \"mandatory\""},
        {"volume =", "no value for volume"},
        {"volume = # loud", "no value for volume"},
        {"colour = red", "unknown key \"colour\""},
        {"difficulty: hard", "expected \"key = value\", not \"difficulty: hard\""},
        {"= hard", "expected \"key = value\", not \"= hard\""},
    };
    // The full description of untouched settings, joined into one text. Comparing with all of it
    // also catches a bad line that changes some other key.
    const std::string defaults = [] {
        std::string all;
        for (const std::string& l : Settings{}.describe()) all += l + "\n";
        return all;
    }();
    for (const BadLine& c : cases) {
        SCOPED_TRACE(c.line);
        Settings s;
        std::vector<std::string> messages;
        parseConfig("f.conf", std::string("\n") + c.line + "\n", s, messages);
        // The whole list is compared, so a second message for the same line fails as well.
        EXPECT_EQ(messages, std::vector<std::string>{std::string("f.conf:2: ") + c.message});
        std::string all;
        for (const std::string& l : s.describe()) all += l + "\n";
        EXPECT_EQ(all, defaults);
    }
}

TEST(ConfigFile, TheRestOfAFileStillAppliesAroundBadLines) {
    Settings s;
    std::vector<std::string> messages;
    parseConfig("school.conf",
                "# classroom tablets\n"
                "difficulty = normal\n"
                "volume = loud\n"
                "\n"
                "music = off   # quiet room\n"
                "frobnicate = yes\n"
                "difficulty = hard\n",  // a later line of one file wins
                s, messages);
    // Messages come in the order of the lines, and comments and empty lines are counted: "volume =
    // loud" is the third line.
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "school.conf:3: bad value \"loud\" for volume: expected a whole number from 0 to 100",
                            "school.conf:6: unknown key \"frobnicate\""}));
    EXPECT_EQ(shown(s, "difficulty"), "difficulty = hard (school.conf:7)");
    EXPECT_EQ(shown(s, "music"), "music = off (school.conf:5)");
    // A refused value leaves the key as it was, here at its default of 100.
    EXPECT_EQ(shown(s, "volume"), "volume = 100 (default)");
}

TEST(ConfigFile, JunkNeverCrashesFloodsOrLeaksBytesIntoTheLog) {
    // The fixed seed gives the same junk on every run, so a failure can be repeated.
    std::mt19937 gen(17);
    std::string junk(200000, '\0');
    // Takes the low byte of each number, so line breaks, zero bytes and bytes above 127 all turn
    // up and the junk falls into many lines.
    for (char& c : junk) c = static_cast<char>(gen());
    // A long line and a few good lines among the junk.
    junk += "\n" + std::string(100000, 'x') + " = 1\n\xEF\xBB\xBF = \x01\nvolume = 30\n";
    Settings s;
    std::vector<std::string> messages;
    parseConfig("junk.conf", junk, s, messages);
    // The good line comes last, after far more than 50 bad ones: the limit is on the messages, and
    // reading goes on to the end.
    EXPECT_EQ(s.volume.value, 30);
    ASSERT_EQ(messages.size(), 51u);  // at most 50 lines, then how many more
    EXPECT_NE(messages.back().find("more bad lines not listed"), std::string::npos) << messages.back();
    for (const std::string& m : messages) {
        // The key of 100000 letters must be cut short when it is quoted.
        EXPECT_LT(m.size(), 200u) << m;
        // Just printable ASCII may pass, 0x20 to 0x7e. Where char is signed, a byte above 127 is
        // negative and fails the first half; where it is unsigned, it fails the second.
        for (char c : m) ASSERT_TRUE(c >= 0x20 && c < 0x7f) << m;
    }
}

TEST(ConfigFile, ByteOrderMarkAndCrLfAreFine) {
    Settings s;
    std::vector<std::string> messages;
    // If the mark were not skipped it would become part of the first key, and "music" would be
    // unknown. The literal works as one piece because "m" is no hex digit; a first key such as
    // "difficulty" would run into the \xBF escape and need a literal of its own.
    parseConfig("win.conf", "\xEF\xBB\xBFmusic = off\r\nvolume = 20\r\n", s, messages);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(s.toggle("music").value, false);
    EXPECT_EQ(s.volume.value, 20);
}

TEST(ConfigFile, DescribeListsEveryKeyWithItsDefault) {
    const std::vector<std::string> lines = Settings{}.describe();
    // One line for each key that holds a value. "mandatory" is accepted in a file but is not in
    // this list.
    ASSERT_EQ(lines.size(), knownKeys().size());
    EXPECT_EQ(knownKeys(), (std::vector<std::string_view>{"difficulty", "lock-difficulty", "tap-to-place", "music",
                                                           "kiosk", "volume", "home-after-idle", "adult-gate",
                                                           "voice", "scan", "puzzles", "recorder", "store-buttons",
                                                           "hide-cursor", "log-file"}));
    // Compared with its padding, unlike the lines that go through shown(): the key column is 15
    // wide, the length of "home-after-idle".
    EXPECT_EQ(lines.front(), "difficulty      = as chosen in the panel     (default)");
    Settings s;
    EXPECT_EQ(shown(s, "home-after-idle"), "home-after-idle = off (default)");
    EXPECT_EQ(shown(s, "adult-gate"), "adult-gate = hold (default)");
}

TEST(ConfigFile, TheCommandLineOverridesWithItsOwnSource) {
    Settings s;
    std::vector<std::string> messages;
    parseConfig("/etc/xdg/little-puzzles/little-puzzles.conf", "volume = 30\ndifficulty = easy\n", s, messages);
    // set() gives nullopt when the value is taken and the reason when it is not. It replaces the
    // value and its source together, so the file's 30 is gone.
    EXPECT_EQ(s.set("volume", "55", Source{kCommandLine}), std::nullopt);
    EXPECT_EQ(shown(s, "volume"), "volume = 55 (command line)");
    // A refused value says why and leaves the file's value.
    EXPECT_EQ(s.set("difficulty", "impossible", Source{kCommandLine}),
              "bad value \"impossible\" for difficulty: expected easy, normal or hard");
    EXPECT_EQ(shown(s, "difficulty"), "difficulty = easy (/etc/xdg/little-puzzles/little-puzzles.conf:2)");
    EXPECT_EQ(s.set("speed", "fast", Source{kCommandLine}), "unknown key \"speed\"");
}

// A toggle or scan step from the command line holds for the run; a file's is the default.
TEST(ConfigFile, ResolvedTheCommandLineHoldsForTheRunAFileGivesTheDefault) {
    // The same two settings are given once by a file and once by the command line; the source
    // alone decides which fields they end up in.
    for (const Source& from : {Source{"f.conf", 3}, Source{kCommandLine}}) {
        SCOPED_TRACE(from.text());
        const bool run = from.file == kCommandLine;
        Settings s;
        ASSERT_EQ(s.set("tap-to-place", "on", from), std::nullopt);
        ASSERT_EQ(s.set("scan", "1500", from), std::nullopt);
        // Each setting has a pair of fields, one for the run and one for the default. A scan of
        // 1500 from f.conf fills scanMs and leaves runScanMs empty; from the command line it is
        // the other way round.
        const GameSettings g = resolveSettings(s);
        EXPECT_EQ(g.toggle("tap-to-place").forRun, run ? std::optional<bool>(true) : std::nullopt);
        EXPECT_EQ(g.toggle("tap-to-place").byDefault, !run);
        EXPECT_EQ(g.runScanMs, run ? std::optional<int>(1500) : std::nullopt);
        EXPECT_EQ(g.scanMs, run ? std::nullopt : std::optional<int>(1500));
    }
    // Without a source neither field of a pair is filled.
    const GameSettings none = resolveSettings(Settings{});
    EXPECT_FALSE(none.toggle("tap-to-place").forRun || none.toggle("tap-to-place").byDefault);
    EXPECT_FALSE(none.scanMs || none.runScanMs);
}

// ---- which files, in which order --------------------------------------------------------

struct FilesCase {
    // `what` goes into the trace, so a failure names its case.
    const char* what;
    std::map<std::string, std::string> env;
    std::vector<std::string> folders;  // least important first
};

TEST(ConfigFiles, FollowTheXdgFoldersLeastImportantFirst) {
    // XDG_CONFIG_DIRS lists the most important folder first, so it is read from the end: "/a:/b"
    // with the home folder /c gives /b, /a, /c. In "/a:/b:/a/" the slash at the end makes no
    // difference. /a keeps its first place in that list, above /b, but /b is the home folder as
    // well and moves to the end, which leaves /a, /b.
    const FilesCase cases[] = {
        {"defaults", {{"HOME", "/home/kid"}}, {"/etc/xdg", "/home/kid/.config"}},
        {"empty variables mean the defaults",
         {{"HOME", "/home/kid"}, {"XDG_CONFIG_DIRS", ""}, {"XDG_CONFIG_HOME", ""}},
         {"/etc/xdg", "/home/kid/.config"}},
        {"the first of XDG_CONFIG_DIRS is the most important",
         {{"HOME", "/h"}, {"XDG_CONFIG_DIRS", "/a:/b"}, {"XDG_CONFIG_HOME", "/c"}},
         {"/b", "/a", "/c"}},
        {"relative and empty entries are ignored",
         {{"HOME", "/h"}, {"XDG_CONFIG_DIRS", "rel:/a::/b/"}, {"XDG_CONFIG_HOME", "also/rel"}},
         {"/b", "/a", "/h/.config"}},
        {"a folder named twice is read once, at its more important place",
         {{"XDG_CONFIG_DIRS", "/a:/b:/a/"}, {"XDG_CONFIG_HOME", "/b"}},
         {"/a", "/b"}},
        {"no home: only the system folders", {{"XDG_CONFIG_DIRS", "/x"}}, {"/x"}},
        {"a relative HOME is no home", {{"HOME", "kid"}}, {"/etc/xdg"}},
    };
    for (const FilesCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> want;
        // Every folder gets the same path below it, so the table can list folders alone.
        for (const std::string& f : c.folders) want.push_back(f + "/little-puzzles/little-puzzles.conf");
        EXPECT_EQ(configFiles(envOf(c.env)), want);
    }
}

// Gives each test a folder tree of its own with real files, and points the loader at it through
// envOf().
class ConfigFolders : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name and the process id keep tests running side by side out of each other's
        // files.
        root = fs::temp_directory_path() /
               ("lp-config-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                std::to_string(::getpid()));
        // Clears what a run that broke off may have left under the same name.
        fs::remove_all(root);
    }
    void TearDown() override { fs::remove_all(root); }
    // Returns the full path because messages, sources and filesRead name files that way.
    std::string write(const std::string& folder, const std::string& text) {
        const fs::path file = root / folder / "little-puzzles" / "little-puzzles.conf";
        fs::create_directories(file.parent_path());
        // Binary mode keeps the byte count exact, which the size test needs. The stream is a
        // temporary and closes at the end of the statement, so the text is on disk before the
        // loader looks.
        std::ofstream(file, std::ios::binary) << text;
        return file.string();
    }
    // Makes a path without creating anything; dir("missing") relies on that.
    std::string dir(const std::string& folder) const { return (root / folder).string(); }
    fs::path root;
};

TEST_F(ConfigFolders, AMoreImportantFileOverridesKeyByKey) {
    const std::string site = write("site", "difficulty = easy\nvolume = 20\nmusic = off\n");
    const std::string vendor = write("vendor", "difficulty = normal\nvolume = 30\n");
    const std::string user = write("home", "# mine\ndifficulty = hard\n");
    // vendor stands before site and so outranks it, and the home folder outranks both. Reading
    // goes the other way, site, vendor, home, so that a later file can replace single keys.
    const Loaded got = loadConfig(envOf({{"XDG_CONFIG_DIRS", dir("vendor") + ":" + dir("missing") + ":" + dir("site")},
                                         {"XDG_CONFIG_HOME", dir("home")}}));
    EXPECT_EQ(got.messages, std::vector<std::string>{});  // a missing folder is no problem
    EXPECT_EQ(got.filesRead, (std::vector<std::string>{site, vendor, user}));
    // Each key has a different winner: all three files set difficulty, two set volume and one sets
    // music, while kiosk is in none of them.
    EXPECT_EQ(shown(got.settings, "difficulty"), "difficulty = hard (" + user + ":2)");
    EXPECT_EQ(shown(got.settings, "volume"), "volume = 30 (" + vendor + ":2)");
    EXPECT_EQ(shown(got.settings, "music"), "music = off (" + site + ":3)");
    EXPECT_EQ(shown(got.settings, "kiosk"), "kiosk = false (default)");
}

TEST_F(ConfigFolders, ABadValueInAMoreImportantFileKeepsTheLessImportantOne) {
    const std::string site = write("site", "difficulty = hard\n");
    const std::string user = write("home", "difficulty = expert\n");
    // HOME is not needed here, as XDG_CONFIG_HOME names the user's folder directly.
    const Loaded got = loadConfig(envOf({{"XDG_CONFIG_DIRS", dir("site")}, {"XDG_CONFIG_HOME", dir("home")}}));
    EXPECT_EQ(got.messages, std::vector<std::string>{
                                user + ":1: bad value \"expert\" for difficulty: expected easy, normal or hard"});
    // The refused "expert" must not clear the value read before it, and the source still points at
    // the site's file.
    EXPECT_EQ(got.settings.difficulty.value, Difficulty::Hard);
    EXPECT_EQ(got.settings.difficulty.from.text(), site + ":1");
}

TEST_F(ConfigFolders, TooLargeOrUnreadableFilesAreIgnoredWithOneLine) {
    // The ending "\nvolume = 1\n" is 12 bytes, so this file has exactly kMaxConfigBytes.
    const std::string big = write("big", std::string(kMaxConfigBytes - 12, '#') + "\nvolume = 1\n");
    // Here the same 12 bytes come on top of the limit.
    const std::string over = write("over", std::string(kMaxConfigBytes, '#') + "\nvolume = 2\n");
    const fs::path folder = root / "dir" / "little-puzzles" / "little-puzzles.conf";
    fs::create_directories(folder);  // a folder where the file should be
    // Listed from the most important down, so they are read as big, over, dir; the two messages
    // below follow that order.
    const Loaded got = loadConfig(envOf({{"XDG_CONFIG_DIRS", dir("dir") + ":" + dir("over") + ":" + dir("big")}}));
    EXPECT_EQ(got.messages, (std::vector<std::string>{over + ": larger than 1 MiB, ignored",
                                                      folder.string() + ": cannot be read (not a regular file), ignored"}));
    EXPECT_EQ(got.filesRead, std::vector<std::string>{big});  // exactly the limit is still read
    // 1 and not 2: nothing of the larger file is applied, although it outranks this one.
    EXPECT_EQ(got.settings.volume.value, 1);
}

}  // namespace
}  // namespace lp::config
