// The difficulty is never lost or garbled: saves killed at any moment, bad store files,
// and a data folder that cannot be written, on the real file store and the real binary.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <thread>

#include <nlohmann/json.hpp>

#include "monkey.hpp"
#include "platform/common/file_storage.hpp"
#include "proc.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace lp::rel {
namespace {

const char* kValues[] = {"Easy", "Normal", "Hard"};

// The trace's records of one kind.
std::vector<json> records(const fs::path& trace, const std::string& ev) {
    std::vector<json> out;
    std::istringstream in(readText(trace));
    for (std::string l; std::getline(in, l);) {
        json j = json::parse(l, nullptr, false);
        if (j.is_object() && j.value("ev", "") == ev) out.push_back(std::move(j));
    }
    return out;
}

// The text of the menu label in a dump record.
std::string label(const json& dump) {
    for (const json& c : dump["clips"])
        if (c.value("name", "") == "textDifficulty") return c.value("text", "?");
    return "(no label)";
}

// Runs the binary headless on `script` with the store in `store`; the trace goes to `trace`.
ProcResult play(const Scratch& dir, const std::string& script, const fs::path& store, const fs::path& trace,
                const std::vector<std::string>& wrap = {}) {
    const fs::path file = dir / "script.lps";
    writeText(file, script);
    std::vector<std::string> argv = wrap;
    for (const std::string& a : {gameBinary(), std::string("--headless"), std::string("--replay"), file.string(),
                                 std::string("--trace"), trace.string(), std::string("--data-dir"), store.string(),
                                 std::string("--seed"), std::string("3")})
        argv.push_back(a);
    return runProcess(argv, {{"LITTLE_PUZZLES_DATA", dataDir()}});
}

const std::vector<std::string> kAsNobody = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};

// The game can be run as another user (root, setpriv, and the binary and its data readable
// by that user): a trial run that must load the menu.
bool canRunAsNobody(std::string& why) {
    if (::geteuid() != 0) return why = "needs root to run the game as another user", false;
    if (!fs::exists(kAsNobody[0])) return why = "no setpriv", false;
    Scratch dir("store-trial");
    fs::permissions(dir.path(), fs::perms::all);
    const ProcResult p = play(dir, "dump\n", dir / "store", dir / "trace.jsonl", kAsNobody);
    if (p.exitCode == 0 && records(dir / "trace.jsonl", "position").size() == 1 && linesWith(p.err, "lacks").empty())
        return true;
    why = "the game does not run as user 65534 here: " + p.err.substr(0, 200);
    return false;
}

const char* kSaveHard =
    "wait 100\n"
    "dump\n"
    "hold @Settings_btn 3200\n"
    "tap @HardCheckbox\n"
    "tap @okbtn\n"
    "wait 100\n"
    "dump\n";

// A helper process saves in a loop (each value carries its sequence number, so the parent
// knows which save was under way); it is killed with SIGKILL at a random moment, many times.
// After every kill the store reads back complete: the value of the last save that finished,
// or of the one that was under way. Never a garbled file, never a default.
TEST(Store, KilledAtAnyMomentOfASaveKeepsTheOldOrTheNewValue) {
    Scratch dir("store-kill");
    const std::string store = (dir / "store").string();
    const int kills = static_cast<int>(std::strtol(std::getenv("LP_STORE_KILLS") ? std::getenv("LP_STORE_KILLS") : "150",
                                                   nullptr, 10));
    std::mt19937 rng(99);
    long last = -1;  // the sequence number the store held after the previous kill
    int midSave = 0;
    for (int round = 0; round < kills; ++round) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[0]);
            KeptLog log;
            auto s = makeFileStorage(store, log)->open("DifficultyChosen");
            const auto n = s->get("n");
            for (long i = n ? std::stol(*n) + 1 : 0;; ++i) {
                char msg[32];
                const int len = std::snprintf(msg, sizeof msg, "b%ld\n", i);
                if (::write(fds[1], msg, static_cast<size_t>(len)) < 0) ::_exit(3);
                s->set("DifficultyText", kValues[i % 3]);
                s->set("n", std::to_string(i));
                if (!s->flush()) ::_exit(4);
                msg[0] = 'd';
                if (::write(fds[1], msg, static_cast<size_t>(len)) < 0) ::_exit(3);
            }
        }
        ::close(fds[1]);
        // Wait for the first save to start, then kill somewhere in the next few saves.
        std::string seen;
        char buf[4096];
        while (seen.find('\n') == std::string::npos) {
            const ssize_t n = ::read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            seen.append(buf, static_cast<size_t>(n));
        }
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 4000)(rng)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the helper stopped by itself, status " << status;
        for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) seen.append(buf, static_cast<size_t>(n));
        ::close(fds[0]);
        // The last save begun and the last one finished.
        long begun = last, done = last;
        std::istringstream in(seen);
        for (std::string l; std::getline(in, l);) {
            if (l.empty()) continue;
            const long v = std::stol(l.substr(1));
            (l[0] == 'b' ? begun : done) = v;
        }
        KeptLog log;
        auto s = makeFileStorage(store, log)->open("DifficultyChosen");
        ASSERT_TRUE(log.lines.empty()) << "after kill " << round << ": " << log.lines.front();
        const auto n = s->get("n");
        ASSERT_TRUE(n.has_value() || done < 0) << "after kill " << round << " the store is empty";
        const long now = n ? std::stol(*n) : -1;
        ASSERT_TRUE(now == done || now == begun) << "after kill " << round << ": holds save " << now
                                                 << ", the last finished was " << done << ", the last begun " << begun;
        if (now >= 0) {
            EXPECT_EQ(s->get("DifficultyText"), kValues[now % 3]);
        }
        midSave += begun != done;
        last = now;
    }
    std::cout << kills << " kills, " << midSave << " of them during a save; the last save kept was " << last << "\n";
    EXPECT_GT(midSave, 0) << "no kill fell inside a save: the test showed nothing";
    // The game reads what the last kill left.
    const ProcResult p = play(dir, "dump\n", store, dir / "trace.jsonl");
    ASSERT_EQ(p.exitCode, 0) << p.err;
    const auto dumps = records(dir / "trace.jsonl", "dump");
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_EQ(dumps[0]["fields"]["Difficulty"], kValues[last % 3]);
}

// A store file that is garbled, empty, huge, or not a text reads as
// the default "Easy", is logged once by name, and the next save replaces it.
TEST(Store, BadFilesReadAsEasyAreLoggedAndReplacedByTheNextSave) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;  // the store file's path
    };
    const std::vector<Case> cases = {
        {"garbled", [](const fs::path& f) { writeText(f, "{\"DifficultyText\": \"Ha"); }},
        {"empty", [](const fs::path& f) { writeText(f, ""); }},
        {"huge", [](const fs::path& f) { writeText(f, "{\"DifficultyText\": \"" + std::string(2 << 20, 'H') + "\"}"); }},
        {"binary", [](const fs::path& f) { writeText(f, std::string("\0\xff\xfe\x01{", 5) + std::string(300, '\0')); }},
        {"a number", [](const fs::path& f) { writeText(f, "{\"DifficultyText\": 2}"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch dir(std::string("store-bad-") + c.what);
        const fs::path store = dir / "store", file = store / "DifficultyChosen.json";
        fs::create_directories(store);
        c.make(file);
        const ProcResult p = play(dir, kSaveHard, store, dir / "trace.jsonl");
        ASSERT_EQ(p.exitCode, 0) << p.err;
        const auto dumps = records(dir / "trace.jsonl", "dump");
        ASSERT_EQ(dumps.size(), 2u);
        EXPECT_EQ(dumps[0]["fields"]["Difficulty"], "Easy");
        EXPECT_EQ(label(dumps[0]), "Easy Mode");
        EXPECT_EQ(linesWith(p.err, "DifficultyChosen").size(), 1u) << p.err;
        EXPECT_EQ(label(dumps[1]), "Hard Mode");
        EXPECT_EQ(json::parse(readText(file), nullptr, false).value("DifficultyText", ""), "Hard");
        // And a new launch reads it.
        const ProcResult again = play(dir, "dump\n", store, dir / "trace2.jsonl");
        ASSERT_EQ(again.exitCode, 0) << again.err;
        EXPECT_EQ(label(records(dir / "trace2.jsonl", "dump").at(0)), "Hard Mode");
        EXPECT_TRUE(linesWith(again.err, "DifficultyChosen").empty()) << again.err;
    }
}

// A store file the game may not read (another owner, mode 000): as the other bad files.
TEST(Store, UnreadableFileReadsAsEasy) {
    std::string why;
    if (!canRunAsNobody(why)) GTEST_SKIP() << why;
    Scratch dir("store-unreadable");
    const fs::path store = dir / "store", file = store / "DifficultyChosen.json";
    fs::create_directories(store);
    writeText(file, "{\"DifficultyText\":\"Hard\"}");
    fs::permissions(file, fs::perms::none);
    fs::permissions(dir.path(), fs::perms::all);
    fs::permissions(store, fs::perms::all);
    const ProcResult p = play(dir, "dump\n", store, dir / "trace.jsonl", kAsNobody);
    ASSERT_EQ(p.exitCode, 0) << p.err;
    const auto dumps = records(dir / "trace.jsonl", "dump");
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_EQ(label(dumps[0]), "Easy Mode");
    EXPECT_EQ(linesWith(p.err, "DifficultyChosen").size(), 1u) << p.err;
}

// A data folder that cannot be made (a file stands in its path) or written (read-only, for a
// user who may not write it): the game plays on with the difficulty chosen, kept in memory
// for the rest of the run, and says so in one line however often it saves.
TEST(Store, UnwritableDataFolderKeepsTheSettingInMemory) {
    const std::string script = std::string(kSaveHard) +
                               "hold @Settings_btn 3200\n"
                               "tap @okbtn\n"  // a second save
                               "tap @option1\n"
                               "wait 300\n"
                               "dump\n"
                               "tap @Home_btn\n"
                               "wait 300\n"
                               "dump\n";
    struct Case {
        const char* what;
        bool asNobody;
    };
    for (const Case& c : {Case{"cannot be made", false}, Case{"read-only", true}}) {
        SCOPED_TRACE(c.what);
        std::string why;
        if (c.asNobody && !canRunAsNobody(why)) {
            std::cout << "skipped: " << why << "\n";
            continue;
        }
        Scratch dir(std::string("store-unwritable-") + (c.asNobody ? "ro" : "file"));
        fs::path store;
        std::vector<std::string> wrap;
        if (c.asNobody) {
            store = dir / "readonly";
            fs::create_directories(store);
            fs::permissions(dir.path(), fs::perms::all);
            fs::permissions(store, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                       fs::perms::others_exec | fs::perms::group_read | fs::perms::group_exec);
            wrap = kAsNobody;
        } else {
            writeText(dir / "plain-file", "x");
            store = dir / "plain-file" / "store";
        }
        const ProcResult p = play(dir, script, store, dir / "trace.jsonl", wrap);
        ASSERT_EQ(p.exitCode, 0) << p.err;
        const auto dumps = records(dir / "trace.jsonl", "dump");
        ASSERT_EQ(dumps.size(), 4u);
        EXPECT_EQ(label(dumps[1]), "Hard Mode");
        EXPECT_EQ(dumps[2]["position"], 2);
        EXPECT_EQ(dumps[2]["fields"]["overlap"], 15);  // played on Hard
        EXPECT_EQ(dumps[3]["position"], 1);
        EXPECT_EQ(label(dumps[3]), "Hard Mode");      // the menu entered again keeps it
        EXPECT_EQ(linesWith(p.err, "DifficultyChosen").size(), 1u) << p.err;
    }
}

}  // namespace
}  // namespace lp::rel
