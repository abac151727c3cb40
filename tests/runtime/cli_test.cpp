// The binary's command line and signals, and the end-to-end trace checker:
// both run as separate programs, so these tests start them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

// Starts the built game and the Python trace checker as child processes and judges them by exit
// status, standard output, standard error and the files they leave behind. Most tests take a fresh
// folder from the fixture, plant settings files or replay scripts there, pass one shell command
// line to a helper that captures the streams, and then compare text exactly or search it. The
// folder has to be made before a command runs, since the captured output, traces and stores are
// written inside it. Tables of cases often reuse one folder and file name, so old traces are
// removed where a leftover could be mistaken for a new result. The SIGTERM test spawns the game
// without a shell, because it needs the game's own process id.
extern char** environ;

namespace {

// The test commands run after a change of folder, so a path relative to the place where the tests
// were started would no longer lead to the binary or the checker.
const std::string kBin = std::string(LP_BINARY_DIR) + "/little-puzzles";
const std::string kChecker = std::string(LP_SOURCE_DIR) + "/tests/e2e/check_trace.py";

// A file that does not exist reads as an empty string, the same as an empty file. The polling loop
// of the SIGTERM test relies on that before the trace appears; tests that must tell the two apart
// ask the file system instead.
std::string slurp(const std::string& f) {
    std::ifstream in(f);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Replaces any earlier content. The stream is a temporary, so it is flushed and closed before this
// returns and a child started next sees the whole text. A failed open or write goes unreported
// here.
void write(const std::string& f, const std::string& text) { std::ofstream(f) << text; }

struct Result {
    // Stays -1 when the shell process that ran the command did not end by exiting, so it cannot be
    // mistaken for any real exit status, which lies between 0 and 255.
    int status = -1;
    std::string out, err;
};

// Runs a shell command line in `dir` with no display, the build's data and the C locale (English).
Result sh(const std::string& dir, const std::string& cmd) {
    // Both names are the same for every command in a folder and the shell truncates them on each
    // run. Earlier results survive because their text has been copied into the Result, but two
    // commands at once in one folder would overwrite each other's output.
    const std::string o = dir + "/cli.out", e = dir + "/cli.err";
    // The command follows the arguments of env, so it may begin with its own NAME=value words.
    // Those come later and win: a test that puts LITTLE_PUZZLES_DATA in front of the binary
    // replaces the default data folder set here. The shell expands the command after the cd, so
    // $PWD inside it is the test's folder.
    const std::string full = "cd '" + dir + "' && env -u DISPLAY -u LC_ALL -u LC_MESSAGES LANG=C LITTLE_PUZZLES_DATA='" LP_DATA_DIR "' " + cmd +
                             " > '" + o + "' 2> '" + e + "' < /dev/null";
    // The value from system is a wait status, not an exit code: an exit with 2 has to be unpacked
    // with WEXITSTATUS before it compares equal to 2.
    const int raw = std::system(full.c_str());
    Result r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = slurp(o);
    r.err = slurp(e);
    return r;
}

// Gives the running test a folder of its own (ctest runs tests side by side), removed
// when the test passes and kept to look into when it fails.
class WithFolder : public testing::Test {
protected:
    // Call it once, from inside a running test: the name comes from the current test, and a second
    // call would wipe what the first one's user has written. The process id keeps parallel runs
    // apart, and the removal clears a folder left by an earlier process that had the same id.
    std::string testDir() {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        dir_ = testing::TempDir() + "/lp-" + std::to_string(getpid()) + "-" + info->test_suite_name() + "." +
               info->name();
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        return dir_;
    }
    // This also runs after a fatal failure in SetUp, when the test body never made a folder, hence
    // the check for an empty path. The error_code overload keeps a failed clean-up from throwing
    // out of a test that passed.
    void TearDown() override {
        std::error_code ec;
        if (!dir_.empty() && !HasFailure()) std::filesystem::remove_all(dir_, ec);
    }

private:
    std::string dir_;
};

class CommandLine : public WithFolder {
protected:
    // FAIL is fatal, so the test body is skipped. A build that lacks the game then gives one clear
    // message instead of a string of mismatched statuses and empty outputs.
    void SetUp() override {
        if (access(kBin.c_str(), X_OK) != 0) FAIL() << "no binary at " << kBin << ": build every target first";
    }
};

TEST_F(CommandLine, HelpVersionAndBadOptions) {
    const std::string dir = testDir();
    Result r = sh(dir, kBin + " --help");
    EXPECT_EQ(r.status, 0);
    // rfind with position 0 can match at the very start alone, so this is a prefix test: the usage
    // must be the first thing printed, with nothing before it.
    EXPECT_EQ(r.out.rfind("usage: little-puzzles [--headless]", 0), 0u) << r.out;
    EXPECT_EQ(r.err, "");

    r = sh(dir, kBin + " --version");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "little-puzzles " LP_VERSION "\n");

    // The args are pasted into a shell line, so a space splits them into words. The seed rows
    // cover no value, a sign, trailing letters and a number above 18446744073709551615, the
    // largest that 64 bits hold. The rows with = on --headless and --tap-to-place give a value to
    // switches that take none.
    const struct { const char* args; const char* says; } bad[] = {
        {"--bogus", "unknown option --bogus"},
        {"-x", "unknown option -x"},
        {"--seed", "bad or missing value for --seed"},
        {"--seed -3", "bad or missing value for --seed"},
        {"--seed 12x", "bad or missing value for --seed"},
        {"--seed 99999999999999999999", "bad or missing value for --seed"},
        {"--window 0x768", "bad or missing value for --window"},
        {"--window 1024", "bad or missing value for --window"},
        {"--window 1024x768x2", "bad or missing value for --window"},
        {"--headless=yes", "bad or missing value for --headless"},
        {"--headless --replay", "bad or missing value for --replay"},
        {"--trace=", "bad or missing value for --trace"},
        {"--scan 499", "bad or missing value for --scan"},
        {"--scan 5001", "bad or missing value for --scan"},
        {"--scan", "bad or missing value for --scan"},
        {"--tap-to-place=1", "bad or missing value for --tap-to-place"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.args);
        r = sh(dir, kBin + " " + c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("usage: little-puzzles"), std::string::npos);
        // The usage text goes to standard output when asked for with --help, but to standard error
        // after a mistake, so a caller that reads the output of a failed command gets nothing.
        EXPECT_EQ(r.out, "");
    }
}

// A settings file in folder `dir/sub`, as XDG_CONFIG_DIRS or XDG_CONFIG_HOME would name it.
std::string settingsFile(const std::string& dir, const std::string& sub, const std::string& text) {
    // The returned path is the one the game is expected to print, which lets tests build messages
    // such as PATH:3 from it.
    const std::string folder = dir + "/" + sub + "/little-puzzles";
    std::filesystem::create_directories(folder);
    write(folder + "/little-puzzles.conf", text);
    return folder + "/little-puzzles.conf";
}

// The --show-config line of one key, its padding squeezed: "volume = 55 (command line)".
std::string shownLine(const std::string& out, const std::string& key) {
    std::istringstream lines(out);
    for (std::string l; std::getline(lines, l);) {
        // The space after the key stops a key from matching a longer one that begins with the same
        // letters. The comment lines of the output start with # and are passed over for the same
        // reason.
        if (l.rfind(key + " ", 0) != 0) continue;
        std::string squeezed;
        // A space is dropped when the last character kept is also a space, so any run of them
        // shrinks to one: "volume    = 30   (default)" becomes "volume = 30 (default)". Expected
        // strings then do not depend on the column widths.
        for (char c : l)
            if (c != ' ' || squeezed.empty() || squeezed.back() != ' ') squeezed += c;
        return squeezed;
    }
    // Returned instead of an empty string so that a failed comparison names the key that was
    // missing.
    return "(no line for " + key + ")";
}

TEST_F(CommandLine, SystemThenUserFileThenTheCommandLine) {
    // The temporary folder's name may end in a slash and testDir adds another, giving a double
    // slash. Messages are compared with whole paths, so the path is normalised first.
    const std::string dir = std::filesystem::path(testDir()).lexically_normal().string();  // as the game names it
    const std::string system = settingsFile(dir, "system", "difficulty = easy\nvolume = 20\nmusic = off\ncolour = red\n");
    const std::string user = settingsFile(dir, "user", "difficulty = normal\nvolume = 30\nkiosk = maybe\n");
    const std::string env = "XDG_CONFIG_DIRS='" + dir + "/system' XDG_CONFIG_HOME='" + dir + "/user' ";
    Result r = sh(dir, env + kBin + " --show-config");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("#   " + system + "\n#   " + user + "\n"), std::string::npos) << r.out;  // least important first
    EXPECT_EQ(shownLine(r.out, "difficulty"), "difficulty = normal (" + user + ":1)");
    EXPECT_EQ(shownLine(r.out, "volume"), "volume = 30 (" + user + ":2)");
    EXPECT_EQ(shownLine(r.out, "music"), "music = off (" + system + ":3)");
    // The user's only kiosk line has a bad value, so the key falls back to its default instead of
    // taking "maybe" or stopping the program.
    EXPECT_EQ(shownLine(r.out, "kiosk"), "kiosk = false (default)");
    // The whole of standard error is compared, which fixes the order of the files and shows that
    // these two complaints are the only ones, while the exit status stays 0.
    EXPECT_EQ(r.err, system + ":4: unknown key \"colour\"\n" + user +
                         ":3: bad value \"maybe\" for kiosk: expected true or false (or on, off)\n");

    // The same two files are still in place, so difficulty, volume and music show an option
    // winning over a value that a file sets, and kiosk over a line that was refused.
    r = sh(dir, env + kBin + " --show-config --difficulty hard --volume 55 --no-music --kiosk --tap-to-place --scan 1500");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(shownLine(r.out, "tap-to-place"), "tap-to-place = on (command line)");
    EXPECT_EQ(shownLine(r.out, "scan"), "scan = 1500 (command line)");
    EXPECT_EQ(shownLine(r.out, "difficulty"), "difficulty = hard (command line)");
    EXPECT_EQ(shownLine(r.out, "volume"), "volume = 55 (command line)");
    EXPECT_EQ(shownLine(r.out, "music"), "music = off (command line)");
    EXPECT_EQ(shownLine(r.out, "kiosk"), "kiosk = true (command line)");

    // No file at all: the defaults, and where the game looked.
    r = sh(dir, "XDG_CONFIG_DIRS='" + dir + "/none' XDG_CONFIG_HOME='" + dir + "/none2' " + kBin + " --show-config");
    EXPECT_NE(r.out.find("# no settings file found"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(dir + "/none2/little-puzzles/little-puzzles.conf"), std::string::npos) << r.out;
    EXPECT_EQ(shownLine(r.out, "difficulty"), "difficulty = as chosen in the panel (default)");
}

// --list-puzzles: every tile in order, its board's name and the pieces dealt over its stages.
TEST_F(CommandLine, ListPuzzlesNamesEveryTile) {
    const Result r = sh(testDir(), kBin + " --list-puzzles");
    ASSERT_EQ(r.status, 0) << r.err;
    // The complete table is compared, spacing included, so a new puzzle, a changed piece count or
    // a different column width has to be entered here too.
    EXPECT_EQ(r.out, "# tile  name         pieces\n"
                     "     1  orchard           6\n"
                     "     2  market            7\n"
                     "     3  garden            8\n"
                     "     4  savanna           7\n"
                     "     5  jungle            8\n"
                     "     6  shapes           11\n"
                     "     7  numbers          10\n"
                     "     8  space            10\n"
                     "     9  tractor           7\n"
                     "    10  fire-engine       6\n"
                     "    11  sailboat          6\n"
                     "    12  fish              6\n"
                     "    13  octopus           8\n"
                     "    14  cow               7\n"
                     "    15  pig               6\n"
                     "    16  guitar            7\n"
                     "    17  drum              6\n"
                     "    18  teddy             6\n"
                     "    19  kite              8\n"
                     "    20  turtle            7\n");
}

// On a content that lacks boards 002 and 005 (tests/CMakeLists.txt: fixtures/gaps): the puzzles
// it has, by number or name, open at launch; a number of a missing board, or past the menu's
// twenty, is an error that says so, before anything runs; --list-puzzles names only those it has.
TEST_F(CommandLine, PuzzlesByNumberAndNameOnAContentThatLacksSome) {
    const std::string dir = testDir();
    // This lands after the data folder that sh sets in the same env call, and the later assignment
    // is the one that counts.
    const std::string gaps = "LITTLE_PUZZLES_DATA='" LP_BINARY_DIR "/fixtures/gaps' ";
    Result r = sh(dir, gaps + kBin + " --list-puzzles");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "# tile  name      pieces\n"
                     "     1  orchard        6\n"
                     "     3  garden         8\n"
                     "     4  savanna        7\n"
                     "     6  shapes        11\n"
                     "     7  numbers       10\n"
                     "     8  space         10\n");
    // For status 0 the text is looked for in the trace, otherwise in standard error. Number and
    // name must lead to the same board: 8 and space both give label F017 at position 12, so the
    // tile number is neither the label nor the position. Puzzles 2 and 20 exist in the menu but
    // not in this content, while 21 is beyond the menu, and the messages tell these apart.
    const struct { const char* args; int status; const char* says; } cases[] = {
        {"--puzzle 1", 0, R"("ev":"position","label":"F001","position":2})"},
        {"--puzzle 3", 0, R"("ev":"position","label":"F003","position":4})"},
        {"--puzzle garden", 0, R"("ev":"position","label":"F003","position":4})"},
        {"--puzzle 8", 0, R"("ev":"position","label":"F017","position":12})"},
        {"--puzzle space", 0, R"("ev":"position","label":"F017","position":12})"},
        {"--puzzle 2", 2, "--puzzle 2: puzzle 2 is not in the installed content (it has 1, 3, 4, 6 to 8)"},
        {"--puzzle 20", 2, "--puzzle 20: puzzle 20 is not in the installed content (it has 1, 3, 4, 6 to 8)"},
        {"--puzzle 21", 2, "--puzzle 21: there is no puzzle 21 (the menu's are 1 to 20)"},
        {"--puzzle market", 2, "--puzzle market: no puzzle has that name (orchard, garden, savanna, shapes, "
                               "numbers, space)"},
    };
    write(dir + "/q.lps", "wait 100\nquit\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        // The file name is shared by all rows. A trace left by a row that ran would otherwise fail
        // the check that a refused row wrote none, or satisfy a later row with an old record.
        std::filesystem::remove(dir + "/q.jsonl");
        r = sh(dir, gaps + kBin + " --headless --replay q.lps --trace q.jsonl --data-dir store " + c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.status == 0) {
            EXPECT_NE(slurp(dir + "/q.jsonl").find(c.says), std::string::npos) << slurp(dir + "/q.jsonl");
        } else {
            EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
            EXPECT_EQ(access((dir + "/q.jsonl").c_str(), F_OK), -1) << "nothing may run";
        }
    }
}

// --config FILE sits above the user's file; a mandatory key holds over both, an option over it.
TEST_F(CommandLine, AClassProfileAndMandatoryKeys) {
    const std::string dir = std::filesystem::path(testDir()).lexically_normal().string();
    const std::string system = settingsFile(dir, "system", "mandatory = volume\nvolume = 20\ndifficulty = easy\n");
    const std::string user = settingsFile(dir, "user", "difficulty = normal\nvolume = 90\n");
    const std::string profile = dir + "/red.conf";
    std::ofstream(profile) << "difficulty = hard\nvolume = 70\n";
    const std::string env = "XDG_CONFIG_DIRS='" + dir + "/system' XDG_CONFIG_HOME='" + dir + "/user' ";
    Result r = sh(dir, env + kBin + " --show-config --config " + profile);
    ASSERT_EQ(r.status, 0) << r.err;
    // The files are listed from least to most important, so the profile coming right after the
    // user's file shows that it ranks above it.
    EXPECT_NE(r.out.find("#   " + user + "\n#   " + profile + "\n"), std::string::npos) << r.out;
    EXPECT_EQ(shownLine(r.out, "difficulty"), "difficulty = hard (" + profile + ":1)");
    EXPECT_EQ(shownLine(r.out, "volume"), "volume = 20 (" + system + ":2, mandatory)");
    EXPECT_EQ(r.err, user + ":2: volume is mandatory (" + system + ":1), this line is ignored\n" + profile +
                         ":2: volume is mandatory (" + system + ":1), this line is ignored\n");

    // Two things in one run: an option beats even a mandatory key, and the output says which line
    // it overrode; and a --config file that does not exist is a warning, not an error, so the
    // status is still 0.
    r = sh(dir, env + kBin + " --show-config --volume 40 --config " + dir + "/none.conf");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(shownLine(r.out, "volume"), "volume = 40 (command line, over the mandatory key of " + system + ":1)");
    EXPECT_NE(r.err.find(dir + "/none.conf: no such file, ignored"), std::string::npos) << r.err;
}

TEST_F(CommandLine, BadValuesOfTheNewOptionsStopBeforeAnythingRuns) {
    const std::string dir = testDir();
    // Some rows fail because a value is missing or not allowed at all, others because the value
    // itself is refused with a reason. The F003 row shows that a board's label is not accepted as
    // a puzzle name. Its text stops short of the list of names that the row above checks in full.
    const struct { const char* args; const char* says; } bad[] = {
        {"--difficulty extreme", "--difficulty: bad value \"extreme\" for difficulty: expected easy, normal or hard"},
        {"--difficulty", "bad or missing value for --difficulty"},
        {"--volume 101", "--volume: bad value \"101\" for volume: expected a whole number from 0 to 100"},
        {"--volume=-5", "--volume: bad value \"-5\""},
        {"--no-music=yes", "bad or missing value for --no-music"},
        {"--puzzle 0", "--puzzle 0: there is no puzzle 0 (the menu's are 1 to 20)"},
        {"--puzzle 21", "--puzzle 21: there is no puzzle 21 (the menu's are 1 to 20)"},
        {"--puzzle three", "--puzzle three: no puzzle has that name (orchard, market, garden, savanna, jungle, "
                           "shapes, numbers, space, tractor, fire-engine, sailboat, fish, octopus, cow, pig, guitar, "
                           "drum, teddy, kite, turtle)"},
        {"--puzzle F003", "--puzzle F003: no puzzle has that name"},
        {"--puzzle=", "bad or missing value for --puzzle"},
    };
    write(dir + "/q.lps", "dump\nquit\n");
    for (const auto& c : bad) {
        SCOPED_TRACE(c.args);
        // The row's options come last, so a bare --difficulty has no following word that could be
        // taken as its value.
        Result r = sh(dir, kBin + " --headless --replay q.lps --trace q.jsonl --data-dir store " + c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(access((dir + "/q.jsonl").c_str(), F_OK), -1) << "nothing may run";
    }
}

// A bad line reaches the log once, at start-up, and the rest of the file still applies.
TEST_F(CommandLine, ABadSettingsLineIsLoggedOnceAndTheRestApplies) {
    const std::string dir = std::filesystem::path(testDir()).lexically_normal().string();  // as the game names it
    // No user file is made, yet the command still names a user folder inside the test's own, so
    // the settings of whoever runs the tests cannot take part.
    const std::string system = settingsFile(dir, "system", "volume = loud\ndifficulty = hard\n");
    // The script enters a puzzle and goes back to the menu, so a complaint repeated on a change of
    // screen would show up as a second copy in the log.
    write(dir + "/q.lps", "wait 100\ndump\ntap @option1\nwait 100\ntap @Home_btn\ndump\nquit\n");
    Result r = sh(dir, "XDG_CONFIG_DIRS='" + dir + "/system' XDG_CONFIG_HOME='" + dir + "/user' " + kBin +
                           " --headless --replay q.lps --trace q.jsonl --data-dir store --seed 2");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string line = system + ":1: bad value \"loud\" for volume: expected a whole number from 0 to 100\n";
    const size_t at = r.err.find(line);
    EXPECT_NE(at, std::string::npos) << r.err;
    // If the line was not found at all, at is npos and at + 1 wraps round to 0. This search then
    // covers the whole text and finds nothing, so the failure is reported by the check above
    // alone.
    EXPECT_EQ(r.err.find(line, at + 1), std::string::npos) << "logged twice: " << r.err;
    const std::string trace = slurp(dir + "/q.jsonl");
    // The refused value must have no effect on the run, not even a volume record, while the second
    // line of the same file still sets the difficulty to Hard.
    EXPECT_EQ(trace.find(R"("ev":"volume")"), std::string::npos);
    EXPECT_NE(trace.find(R"("Difficulty":"Hard")"), std::string::npos);
}

// log-file = PATH: the log goes there as well as to standard error, appended run after run.
TEST_F(CommandLine, TheLogIsAppendedToTheLogFile) {
    const std::string dir = std::filesystem::path(testDir()).lexically_normal().string();
    const std::string system = settingsFile(dir, "system", "volume = loud\nlog-file = " + dir + "/game.log\n");
    // Older content is planted so that truncation at the first run can be told from appending.
    write(dir + "/game.log", "earlier\n");
    write(dir + "/q.lps", "wait 50\nquit\n");
    const std::string line = system + ":1: bad value \"loud\" for volume: expected a whole number from 0 to 100\n";
    for (int run = 0; run < 2; ++run) {
        const Result r = sh(dir, "XDG_CONFIG_DIRS='" + dir + "/system' XDG_CONFIG_HOME='" + dir + "/user' " + kBin +
                                     " --headless --replay q.lps --data-dir store");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
    }
    const std::string log = slurp(dir + "/game.log");
    EXPECT_EQ(log.rfind("earlier\n", 0), 0u) << log;  // appended, never truncated
    const size_t first = log.find(line);
    // Fatal, because the next search starts one past this match and would mean nothing without
    // one.
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find(line, first + 1), std::string::npos) << "the second run's line: " << log;
}

// The intro voice of a launch, by the locale and --voice: LC_ALL, then LC_MESSAGES, then LANG,
// when the game has that language; --voice over all of them; an unknown --voice is passed over.
TEST_F(CommandLine, VoiceFollowsTheLocaleUnlessAskedFor) {
    const std::string dir = testDir();
    write(dir + "/v.lps", "wait 50\nquit\n");
    // sh has already set LANG to C and removed LC_ALL and LC_MESSAGES, so a row's own variables
    // decide. The English records close right after the asset, so a record carrying a voice field
    // does not match them. In the third row LC_ALL=C hides the Catalan LANG, and in the fourth
    // there is no German voice to use.
    const struct { const char* env; const char* args; const char* intro; } cases[] = {
        {"LANG=ca_ES.UTF-8", "", R"({"t":0,"ev":"sound","asset":"Chooseapuzzle","voice":"ca"})"},
        {"LANG=ca_ES.UTF-8 LC_MESSAGES=fi_FI.UTF-8", "", R"({"t":0,"ev":"sound","asset":"Chooseapuzzle","voice":"fi"})"},
        {"LANG=ca_ES.UTF-8 LC_ALL=C", "", R"({"t":0,"ev":"sound","asset":"Chooseapuzzle"})"},
        {"LANG=de_DE.UTF-8", "", R"({"t":0,"ev":"sound","asset":"Chooseapuzzle"})"},
        {"LANG=ca_ES.UTF-8", "--voice it", R"({"t":0,"ev":"sound","asset":"Chooseapuzzle","voice":"it"})"},
        {"LANG=ca_ES.UTF-8", "--voice en", R"({"t":0,"ev":"sound","asset":"Chooseapuzzle"})"},
        {"LANG=C", "--voice klingon", R"({"t":0,"ev":"sound","asset":"Chooseapuzzle"})"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.env) + " " + c.args);
        // A trace and a store for each row, so that nothing one launch saves can choose the voice
        // of the next.
        const std::string trace = "v" + std::to_string(++n) + ".jsonl";
        Result r = sh(dir, std::string("env ") + c.env + " " + kBin + " --headless --replay v.lps --trace " + trace +
                               " --data-dir store-v" + std::to_string(n) + " --seed 1 " + c.args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string t = slurp(dir + "/" + trace);
        EXPECT_NE(t.find(std::string(c.intro) + "\n"), std::string::npos) << t.substr(0, 300);
        if (std::string(c.args) == "--voice klingon") {
            EXPECT_NE(r.err.find("voice klingon: no such voice"), std::string::npos);
        }
    }
}

// --help and --show-config speak the screens' language: the voice's (--voice, the settings
// file, the system's language), English when the game has no texts in it.
TEST_F(CommandLine, HelpAndShowConfigFollowTheScreensLanguage) {
    const std::string dir = testDir();
    write(dir + "/cs.conf", "voice = cs\n");
    auto options = [](const std::string& help) {  // "  --replay FILE    runs ..." -> "--replay FILE"
        std::set<std::string> out;
        std::istringstream in(help);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("  --", 0) == 0) out.insert(line.substr(2, line.find("  ", 2) - 2));
        return out;
    };
    const Result english = sh(dir, "env LANG=C " + kBin + " --help");
    ASSERT_EQ(english.status, 0);
    // Guards the comparisons below: if the help's layout changed and the parser found nothing, two
    // empty sets would be equal and the check would pass for no reason.
    ASSERT_GT(options(english.out).size(), 20u);
    // The four rows reach the language by the four routes the output can name: the system's
    // locale, --voice, a settings file, and the default when the locale's language has no texts.
    const struct { const char* env; const char* args; const char* helpSays; const char* language; } cases[] = {
        {"LANG=fi_FI.UTF-8", "", "  --help           näyttää tämän tekstin\n",
         "language = fi  # the screens' texts: the voice of the system's language"},
        {"LANG=C", "--voice ca", "  --help           mostra aquest text\n",
         "language = ca  # the screens' texts: the voice of --voice"},
        {"LANG=C", "--config cs.conf", "  --help           zobrazí tento text\n",
         "language = cs  # the screens' texts: the voice of the settings file"},
        {"LANG=de_DE.UTF-8", "", "  --help           shows this text\n",
         "language = en  # the screens' texts: the voice of the default"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.env) + " " + c.args);
        const std::string run = std::string("env ") + c.env + " " + kBin + " --data-dir store " + c.args;
        const Result help = sh(dir, run + " --help");
        EXPECT_EQ(help.status, 0);
        EXPECT_NE(help.out.find(c.helpSays), std::string::npos) << help.out;
        EXPECT_EQ(options(help.out), options(english.out)) << "a translation lost or renamed an option";
        const Result config = sh(dir, run + " --show-config");
        EXPECT_EQ(config.status, 0);
        EXPECT_NE(config.out.find(std::string(c.language) + "\n"), std::string::npos) << config.out;
    }
}

TEST_F(CommandLine, ScriptErrorsStopTheRunBeforeAnythingRuns) {
    const std::string dir = testDir();
    write(dir + "/bad.lps", "dump\nwait soon\ntick 1\ntap 1\n");
    Result r = sh(dir, kBin + " --headless --replay bad.lps --trace bad.jsonl --data-dir store-bad --seed 1");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("bad.lps:2: wait: MS must be a number, not 'soon'\nbad.lps:4: tap: missing Y\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(access((dir + "/bad.jsonl").c_str(), F_OK), -1) << "nothing may run: no trace is written";

    r = sh(dir, kBin + " --headless --replay none.lps");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("none.lps: cannot read"), std::string::npos) << r.err;
}

TEST_F(CommandLine, HeadlessReplayRunsWithoutADisplayAndEndsAtQuit) {
    const std::string dir = testDir();
    // The second dump stands after quit and must never run, so the count of dumps below has to be
    // 1, and its time is exactly the 100 ms waited.
    write(dir + "/q.lps", "wait 100\ndump\nquit\ndump\n");
    Result r = sh(dir, kBin + " --headless --replay q.lps --trace q.jsonl --data-dir store-q --seed 9");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("seed 9"), std::string::npos) << "the seed used is logged";
    std::istringstream lines(slurp(dir + "/q.jsonl"));
    int dumps = 0;
    for (std::string l; std::getline(lines, l);) {
        if (l.find(R"("ev":"dump")") == std::string::npos) continue;
        ++dumps;
        EXPECT_EQ(l.rfind(R"({"t":100,"ev":"dump","clips":[)", 0), 0u) << l.substr(0, 80);
    }
    EXPECT_EQ(dumps, 1);
}

TEST_F(CommandLine, SigtermEndsAHeadlessRunWithStatusZeroAndACompleteTrace) {
    const std::string dir = testDir();
    const std::string trace = dir + "/term.jsonl";
    // Paths are given in full because this child does not go through sh and so stays in the test
    // runner's folder. There is no script that could end the run before the signal does.
    std::vector<std::string> args = {kBin, "--headless", "--trace", trace, "--data-dir", dir + "/store-term"};
    std::vector<char*> argv;
    // argv holds pointers into the strings of args, so args must not grow or change until the
    // spawn is done. The closing null pointer is what marks the end of the list, for the
    // environment below as well.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // This is the child's complete environment, not an addition to the test's own. No DISPLAY is
    // passed on, and the two SDL drivers need neither a screen nor a sound device.
    std::vector<std::string> env = {"LITTLE_PUZZLES_DATA=" LP_DATA_DIR, "SDL_AUDIODRIVER=dummy", "SDL_VIDEODRIVER=offscreen"};
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 2, (dir + "/term.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    // posix_spawn returns an error number rather than -1 with errno, so anything but 0 is a
    // failure.
    ASSERT_EQ(posix_spawn(&pid, kBin.c_str(), &fa, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&fa);

    // Wait (a hang guard only) for the launch to reach the trace, then stop it.
    for (int i = 0; i < 600 && slurp(trace).find(R"("ev":"position")") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    int raw = 0;
    ASSERT_EQ(waitpid(pid, &raw, 0), pid);
    // A process that does not handle SIGTERM is killed by it and has no exit status, so a normal
    // exit shows that the game caught the signal and shut itself down.
    ASSERT_TRUE(WIFEXITED(raw)) << "killed by signal " << WTERMSIG(raw);
    EXPECT_EQ(WEXITSTATUS(raw), 0);
    const std::string t = slurp(trace);
    ASSERT_FALSE(t.empty());
    // The trace has one record to a line, so a final newline means that the last record was not
    // cut off in the middle.
    EXPECT_EQ(t.back(), '\n');
    EXPECT_EQ(t.rfind(R"({"t":0,"ev":"position",)", 0), 0u) << t.substr(0, 80);
}

// A script that is no readable file of a sane size stops the run before anything runs:
// "FILE: cannot read script: REASON", exit 2. The FIFO must not block (nothing ever writes
// to it), a device (/dev/zero, which never ends) is refused like it.
TEST_F(CommandLine, ReplayOfWhatIsNoReadableScriptIsAnError) {
    const std::string dir = testDir();
    std::filesystem::create_directories(dir + "/folder.lps");
    ASSERT_EQ(mkfifo((dir + "/fifo.lps").c_str(), 0644), 0);
    // The comma operator first creates the empty file and then yields its path. Growing it to
    // 67108865 bytes, one more than 64 MiB, writes no data, so the test stays quick.
    std::filesystem::resize_file((write(dir + "/huge.lps", ""), dir + "/huge.lps"), (64u << 20) + 1);
    // A hang guard, and a bound on the memory a run may take (not under the sanitizers,
    // which reserve far more address space than they use).
    const std::string guard =
        std::string("timeout 60 ") + (std::getenv("LP_SANITIZED") ? "" : "sh -c 'ulimit -v 1048576; exec \"$0\" \"$@\"' ");
    const struct { const char* file; const char* reason; } cases[] = {
        {"folder.lps", "is a directory"},
        {"fifo.lps", "not a regular file"},
        {"huge.lps", "larger than 64 MiB"},
        {"/dev/zero", "not a regular file"},
        {"none.lps", "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Removes a trace that an earlier row may have left by failing, so that one failure is not
        // reported again by the rows after it.
        std::filesystem::remove(dir + "/t.jsonl");
        Result r = sh(dir, guard + kBin + " --headless --replay " + c.file + " --trace t.jsonl --data-dir store --seed 1");
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find(std::string(c.file) + ": cannot read script: " + c.reason), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir + "/t.jsonl")) << "nothing may run";
    }
}

// An output that cannot be written ends the run: one line naming the file and the error, exit 1.
// A screenshot that cannot be written is an error of its script line (exit 2).
TEST_F(CommandLine, WriteErrorsEndTheRun) {
    const std::string dir = testDir();
    write(dir + "/play.lps", "wait 100\ntap 100 100\nwait 100\ndump\n");
    // /dev/full opens normally and fails at the write, which ends the run with 1. A file in a
    // folder that does not exist cannot even be opened, and that counts as a bad command line with
    // status 2. In the second row the trace itself is fine and the recording is what fails.
    const struct { const char* args; int status; const char* says; } cases[] = {
        {"--trace /dev/full", 1, "cannot write /dev/full: No space left on device"},
        {"--record /dev/full --trace r.jsonl", 1, "cannot write /dev/full: No space left on device"},
        {"--trace nofolder/t.jsonl", 2, "cannot write nofolder/t.jsonl"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        Result r = sh(dir, kBin + " --headless --replay play.lps --data-dir store --seed 1 " + c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        size_t lines = 0;
        // Each match moves the search one character on, so repeated messages are all counted. An
        // error reported again at every later write would give more than 1.
        for (size_t at = 0; (at = r.err.find("cannot write", at)) != std::string::npos; ++at) ++lines;
        EXPECT_EQ(lines, 1u) << r.err;
    }
    // The recording failed at its first line: the run stopped before the script's lines.
    EXPECT_EQ(slurp(dir + "/r.jsonl").find(R"("ev":"dump")"), std::string::npos);
    write(dir + "/shot.lps", "wait 100\nscreenshot /dev/full\ndump\n");
    Result r = sh(dir, kBin + " --headless --replay shot.lps --trace shot.jsonl --data-dir store --seed 1");
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("shot.lps:2: cannot write the screenshot /dev/full"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(dir + "/shot.jsonl").find(R"("ev":"dump")"), std::string::npos) << "the run stopped at line 2";
}

// The checker decides every end-to-end test: it must fail when it should.
using TraceChecker = WithFolder;

TEST_F(TraceChecker, PassesAndFailsAsItsExpectationsSay) {
    const std::string dir = testDir();
    // Small enough to reason about by hand: two sound records in a known order, a numeric 0 beside
    // the string "NaN", and one clip whose path begins with the other's.
    const std::string trace =
        R"({"t":0,"ev":"position","position":1,"label":null})" "\n"
        R"({"t":0,"ev":"sound","asset":"Chooseapuzzle"})" "\n"
        R"({"t":17,"ev":"dump","position":1,"fields":{"count":0,"overlap":"NaN"},"clips":[{"path":"a","x":512.0,"visible":false},{"path":"a.b","x":1,"visible":true}]})" "\n"
        R"({"t":33,"ev":"sound","asset":"button"})" "\n";
    write(dir + "/good.jsonl", trace);
    // exit is the game's status as told to the checker, status is the checker's own: 0 for met, 1
    // for an expectation or trace that fails, 2 for an expectation that cannot be read. Clips are
    // a list in the trace but are looked up by path, and 512 must match 512.0. False must not
    // match 0, although Python holds them equal. The cut trace loses its last 10 characters while
    // its expected record is intact, so the cut alone makes it fail.
    const struct { const char* name; const char* script; std::string trace; int exit; int status; const char* says; } cases[] = {
        {"in order", "#expect {\"ev\":\"sound\",\"asset\":\"Chooseapuzzle\"}\n#expect {\"ev\":\"sound\",\"asset\":\"button\"}\n",
         trace, 0, 0, "ok: 2 expectations"},
        {"out of order", "#expect {\"ev\":\"sound\",\"asset\":\"button\"}\n#expect {\"ev\":\"sound\",\"asset\":\"Chooseapuzzle\"}\n",
         trace, 0, 1, "out of order"},
        {"missing", "#expect {\"ev\":\"link\"}\n", trace, 0, 1, "the trace had no \"link\" record"},
        {"not", "#expect-not {\"ev\":\"sound\",\"asset\":\"button\"}\n", trace, 0, 1, "expected no record like"},
        {"count", "#expect-count 1 {\"ev\":\"sound\"}\n", trace, 0, 1, "expected 1 records like {\"ev\":\"sound\"}, found 2"},
        {"clips by path", "#expect {\"ev\":\"dump\",\"fields\":{\"overlap\":\"NaN\"},\"clips\":{\"a\":{\"x\":512,\"visible\":false},\"a.b\":{\"visible\":true}}}\n",
         trace, 0, 0, "ok: 1 expectations"},
        {"clip differs", "#expect {\"ev\":\"dump\",\"clips\":{\"a.b\":{\"visible\":false}}}\n", trace, 0, 1,
         "differs at clips[a.b].visible: expected false, got true"},
        {"no such clip", "#expect {\"ev\":\"dump\",\"clips\":{\"zz\":{}}}\n", trace, 0, 1, "has no element with path \"zz\""},
        {"bool is no number", "#expect {\"ev\":\"dump\",\"fields\":{\"count\":false}}\n", trace, 0, 1, "expected false, got 0"},
        {"exit status", "#expect-exit 2\n", trace, 0, 1, "exit status 0, expected 2"},
        {"cut last line", "#expect {\"ev\":\"position\"}\n", trace.substr(0, trace.size() - 10), 0, 1, "not complete"},
        {"time goes back", "#expect {\"ev\":\"x\"}\n", "{\"t\":5,\"ev\":\"x\"}\n{\"t\":4,\"ev\":\"y\"}\n", 0, 1,
         "time goes back from 5 to 4"},
        {"not a record", "#expect {\"ev\":\"x\"}\n", "{\"t\":5,\"ev\":\"x\"}\n[1]\n", 0, 1, "not a record"},
        {"bad expectation", "#expect {ev:1}\n", trace, 0, 2, "bad #expect line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write(dir + "/c.lps", c.script);
        write(dir + "/c.jsonl", c.trace);
        Result r = sh(dir, "python3 '" + kChecker + "' c.lps c.jsonl --exit " + std::to_string(c.exit));
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    }
}

}  // namespace

// Text from outside reaches standard error and --show-config escaped and cut: no raw control
// byte (an ESC would drive the terminal), and no name or path whole when it is long. Each row
// plants one such text where the game reads it; the filler is 200 bytes.
TEST_F(CommandLine, OutsideTextReachesMessagesEscapedAndCut) {
    const std::string dir = testDir();
    write(dir + "/s.lps", "wait 100\n");
    const std::string filler(200, 'x');
    // (dash has no $'...': the ESC comes from printf)
    const std::string text = "$(printf 'A\\033[2J" + filler + "')", esc = "\"" + text + "\"";
    // The same bytes as the shell text above, built in C++ for use as a folder name. It is 5 + 200
    // = 205 bytes long, below the usual limit of 255 for one name.
    const std::string escName = std::string("A\x1b[2J") + filler;
    const std::string run = kBin + " --headless --replay s.lps --seed 1 ";
    auto store = [&](const std::string& sub, const std::string& json) {
        std::filesystem::create_directories(dir + "/" + sub);
        write(dir + "/" + sub + "/Voice.json", json);
    };
    // The rows that plant something use a data folder of their own, so text planted for one cannot
    // produce the message that another is looking for.
    const struct { const char* where; std::function<void()> plant; std::string cmd; } rows[] = {
        {"--voice NAME", [] {}, run + "--data-dir d1 --voice " + esc},
        {"a voice name in the store", [&] { store("d2", R"({"VoiceName": "A\u001b[2J)" + filler + "\"}"); },
         run + "--data-dir d2"},
        {"a store key", [&] { store("d3", R"({"A\u001b[2J)" + filler + "\": 3}"); }, run + "--data-dir d3"},
        {"a pack folder's path",
         [&] {
             std::filesystem::create_directories(dir + "/d4/voices/" + escName);
             write(dir + "/d4/voices/" + escName + "/pack.json", "{}");
         },
         run + "--data-dir d4"},
        {"an unknown option", [] {}, run + "--data-dir d5 --" + esc},
        {"the --data-dir path", [] {}, run + "--data-dir " + esc},
        {"a folder of XDG_CONFIG_DIRS (an absolute one: a relative one is ignored)", [] {},
         "XDG_CONFIG_DIRS=\"$PWD/" + text + "\" " + kBin + " --show-config"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.where);
        row.plant();
        const Result r = sh(dir, row.cmd);
        // The streams are joined because some rows are answered on standard error and
        // --show-config prints to standard output. The exit status is left unchecked, as it
        // differs between rows.
        const std::string all = r.out + r.err;
        // Comes first in meaning: without it a game that said nothing would pass the two checks
        // below. The last one forbids the full run of 200 filler bytes, so a shortened piece of it
        // may still appear.
        EXPECT_NE(all.find("A\\x1b[2J"), std::string::npos) << all;  // it was said, escaped
        EXPECT_EQ(all.find('\x1b'), std::string::npos) << all;
        EXPECT_EQ(all.find(filler), std::string::npos) << all;
    }
}
