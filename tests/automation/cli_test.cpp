// The binary's command line and signals, and the end-to-end trace checker:
// both run as separate programs, so these tests start them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

// Each test starts the game binary or the Python trace checker as a child process and judges it by
// exit status, output text and the trace file of one JSON record per line. Most tests go through a
// shell helper that works in a folder of the test's own, captures both output streams and hands
// them back with the status. The signal test spawns the binary directly, since it must know that
// process's id. Scripts are written into the folder before the child starts, and traces are read
// back once it has produced them.
extern char** environ;

namespace {

// LP_BINARY_DIR and the other LP_ macros must expand to string literals: some are joined to
// neighbouring literals by the compiler.
const std::string kBin = std::string(LP_BINARY_DIR) + "/little-puzzles";
const std::string kChecker = std::string(LP_SOURCE_DIR) + "/tests/e2e/check_trace.py";

// A file that does not exist gives an empty string, not an error. The signal test relies on this
// when it polls for a trace that may not be there yet.
std::string slurp(const std::string& f) {
    std::ifstream in(f);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The temporary stream is closed at the end of the statement, so the text is on file before a
// child process is started to read it. An existing file is replaced.
void write(const std::string& f, const std::string& text) { std::ofstream(f) << text; }

// A folder of the running test's own: ctest runs tests side by side.
std::string testDir() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    const std::string d = testing::TempDir() + "/lp-" + std::to_string(getpid()) + "-" +
                          info->test_suite_name() + "." + info->name();
    // Process ids are reused, so a folder of the same name may be left from an earlier run; old
    // traces in it could satisfy or break a check.
    std::filesystem::remove_all(d);
    std::filesystem::create_directories(d);
    return d;
}

struct Result {
    // Stays -1 unless the shell exited normally, so it can't be mistaken for a status a test
    // expects.
    int status = -1;
    std::string out, err;
};

// Runs a shell command line in `dir` with no display, the build's data and the C locale (English).
Result sh(const std::string& dir, const std::string& cmd) {
    const std::string o = dir + "/cli.out", e = dir + "/cli.err";
    // The variables set here come before `cmd`, so a command that begins with its own `env
    // LANG=...` overrides them. Dropping LC_ALL and LC_MESSAGES keeps the developer's locale from
    // outranking LANG. The redirections bind to the command after `&&`, and an empty stdin means a
    // child can't wait for typed input.
    const std::string full = "cd '" + dir + "' && env -u DISPLAY -u LC_ALL -u LC_MESSAGES LANG=C LITTLE_PUZZLES_DATA='" LP_DATA_DIR "' " + cmd +
                             " > '" + o + "' 2> '" + e + "' < /dev/null";
    const int raw = std::system(full.c_str());
    Result r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    // Both files are overwritten by the next call in the same folder, so their text is copied into
    // the result now.
    r.out = slurp(o);
    r.err = slurp(e);
    return r;
}

class CommandLine : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so a missing binary gives
        // this one message instead of a string of confusing ones.
        if (access(kBin.c_str(), X_OK) != 0) FAIL() << "no binary at " << kBin << ": build every target first";
    }
};

TEST_F(CommandLine, HelpVersionAndBadOptions) {
    const std::string dir = testDir();
    Result r = sh(dir, kBin + " --help");
    EXPECT_EQ(r.status, 0);
    // `rfind(text, 0) == 0` is a starts-with test: the search may only match at position 0.
    EXPECT_EQ(r.out.rfind("usage: little-puzzles [--headless]", 0), 0u) << r.out;
    EXPECT_EQ(r.err, "");

    r = sh(dir, kBin + " --version");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "little-puzzles " LP_VERSION "\n");

    // Each row must end with status 2, its message and the usage text on stderr, and nothing on
    // stdout. The long seed, about 1e20, is all digits but exceeds 64 bits (about 1.8e19), so it
    // tests overflow and not syntax.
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
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.args);
        r = sh(dir, kBin + " " + c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("usage: little-puzzles"), std::string::npos);
        EXPECT_EQ(r.out, "");
    }
}

// The intro voice of a launch, by the locale and --voice: LC_ALL, then LC_MESSAGES, then LANG,
// when the game has that language; --voice over all of them; an unknown --voice is passed over.
TEST_F(CommandLine, VoiceFollowsTheLocaleUnlessAskedFor) {
    const std::string dir = testDir();
    write(dir + "/v.lps", "wait 50\nquit\n");
    // English shows as a record with no "voice" field. The closing brace in `intro` therefore
    // matters: without it the English text would also match a record that goes on with a voice.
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
        // Every case gets its own trace and data folder, v1.jsonl with store-v1 and so on, so
        // nothing saved by one launch can affect the next.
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
    // The second dump comes after `quit`, so a count of exactly one below shows that the run
    // stopped there. The first must carry t 100, the time the wait added.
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
    std::vector<std::string> args = {kBin, "--headless", "--trace", trace, "--data-dir", dir + "/store-term"};
    // These pointers, like those in `envp`, point into the strings of the vector above, which must
    // not change or go out of scope before the spawn. Both arrays need a closing null pointer.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // This is the child's whole environment, not an addition to the test's own, so no DISPLAY or
    // locale setting is passed on.
    std::vector<std::string> env = {"LITTLE_PUZZLES_DATA=" LP_DATA_DIR, "SDL_AUDIODRIVER=dummy", "SDL_VIDEODRIVER=offscreen"};
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 2, (dir + "/term.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, kBin.c_str(), &fa, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&fa);

    // Wait (a hang guard only) for the launch to reach the trace, then stop it.
    for (int i = 0; i < 600 && slurp(trace).find(R"("ev":"position")") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    int raw = 0;
    ASSERT_EQ(waitpid(pid, &raw, 0), pid);
    // A process that leaves SIGTERM at its default action is killed by it and fails here; only one
    // that handles the signal and exits by itself passes.
    ASSERT_TRUE(WIFEXITED(raw)) << "killed by signal " << WTERMSIG(raw);
    EXPECT_EQ(WEXITSTATUS(raw), 0);
    const std::string t = slurp(trace);
    // Must stay fatal and come first, because `back()` on an empty string is undefined.
    ASSERT_FALSE(t.empty());
    // A final newline shows that the last record was written out in full.
    EXPECT_EQ(t.back(), '\n');
    EXPECT_EQ(t.rfind(R"({"t":0,"ev":"position",)", 0), 0u) << t.substr(0, 80);
}

// The checker decides every end-to-end test: it must fail when it should.
TEST(TraceChecker, PassesAndFailsAsItsExpectationsSay) {
    const std::string dir = testDir();
    const std::string trace =
        R"({"t":0,"ev":"position","position":1,"label":null})" "\n"
        R"({"t":0,"ev":"sound","asset":"Chooseapuzzle"})" "\n"
        R"({"t":17,"ev":"dump","position":1,"fields":{"count":0,"overlap":"NaN"},"clips":[{"path":"a","x":512.0,"visible":false},{"path":"a.b","x":1,"visible":true}]})" "\n"
        R"({"t":33,"ev":"sound","asset":"button"})" "\n";
    write(dir + "/good.jsonl", trace);
    // `exit` is the game's status as told to the checker, while `status` is the checker's own: 0
    // when all expectations hold, 1 when one fails or the trace is malformed, 2 when the script
    // can't be read as expectations. In "cut last line" the trace loses 10 characters and ends at
    // `"asset":`, yet its position record still matches, so only the cut can cause the failure.
    // "bool is no number" matters because Python counts False equal to 0.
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
        // The wording is looked for on stdout even when the checker fails; stderr is only shown
        // with a wrong status.
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    }
}

}  // namespace
