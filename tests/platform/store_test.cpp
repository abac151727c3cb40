#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/common/file_storage.hpp"
#include "platform/null/null_platform.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;

namespace lp {
namespace {

using test::KeptLog;
using test::TempDir;
using test::writeFile;

// A store folder and, beside it, a file no save may touch.
struct StoreBesideAFile {
    TempDir root;
    struct { fs::path path; } dir{root.path / "store"};
    fs::path target = root.path / "outside" / "precious.txt";
    KeptLog log;
    StoreBesideAFile() {
        fs::create_directories(dir.path);
        fs::create_directories(target.parent_path());
        writeFile(target, "keep me");
    }
};

TEST(FileStore, ValuesSurviveIntoAnotherStorageOnTheSameFolder) {
    TempDir dir;
    KeptLog log;
    {
        auto storage = makeFileStorage(dir.path.string(), log);
        auto store = storage->open("DifficultyChosen");
        EXPECT_EQ(store, storage->open("DifficultyChosen"));  // one object per name
        store->set("DifficultyText", "Hard");
        store->set("quote", "say \"hi\"\n\xc3\xa9");
        ASSERT_TRUE(store->flush());
        store->set("unflushed", "x");
    }
    EXPECT_TRUE(fs::exists(dir.path / "DifficultyChosen.json"));
    auto again = makeFileStorage(dir.path.string(), log)->open("DifficultyChosen");
    EXPECT_EQ(again->get("DifficultyText"), "Hard");
    EXPECT_EQ(again->get("quote"), "say \"hi\"\n\xc3\xa9");
    EXPECT_EQ(again->get("unflushed"), std::nullopt);
    EXPECT_TRUE(log.lines.empty());
}

// Whatever stands where a save's temporary file might go (a link to a file outside the folder,
// a FIFO, a file) is never opened: the save writes a fresh file of its own.
TEST(FileStore, ASaveNeverOpensWhatStandsAtATemporaryName) {
    StoreBesideAFile f;
    auto& dir = f.dir;
    const fs::path& target = f.target;
    KeptLog& log = f.log;
    const fs::path tmp = dir.path / "S.json.tmp";
    fs::create_symlink(target, tmp);
    {
        auto store = makeFileStorage(dir.path.string(), log)->open("S");
        store->set("DifficultyText", "Hard");
        ASSERT_TRUE(store->flush());
    }
    EXPECT_EQ(test::readFile(target), "keep me");
    EXPECT_EQ(makeFileStorage(dir.path.string(), log)->open("S")->get("DifficultyText"), "Hard");

    // A FIFO with a reader waiting on it: a save that opened it would write its data into it.
    fs::remove(tmp);
    ASSERT_EQ(::mkfifo(tmp.c_str(), 0600), 0);
    auto storage = makeFileStorage(dir.path.string(), log);  // (start-up may clear it away: fine)
    if (!fs::exists(fs::symlink_status(tmp))) {
        ASSERT_EQ(::mkfifo(tmp.c_str(), 0600), 0);
    }
    const int reader = ::open(tmp.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    auto store = storage->open("S");
    store->set("DifficultyText", "Easy");
    ASSERT_TRUE(store->flush());
    char buf[256];
    const ssize_t got = ::read(reader, buf, sizeof buf);
    ::close(reader);
    EXPECT_LE(got, 0) << "the save wrote into the FIFO: " << std::string(buf, got > 0 ? static_cast<size_t>(got) : 0);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.path / "S.json")));
    EXPECT_EQ(makeFileStorage(dir.path.string(), log)->open("S")->get("DifficultyText"), "Easy");
    EXPECT_TRUE(log.lines.empty());
}

// Temporary files a crash left behind are cleared at start: only the store's own names, and a
// link is removed itself, never what it points to.
TEST(FileStore, StaleTemporaryFilesAreClearedAtStart) {
    StoreBesideAFile f;
    auto& dir = f.dir;
    const fs::path& target = f.target;
    KeptLog& log = f.log;
    writeFile(dir.path / "S.json.tmp", "{\"half\": ");
    writeFile(dir.path / "S.json.tmp-a1B2c3", "{}");
    fs::create_symlink(target, dir.path / "T.json.tmp-zZ9yY8");
    fs::create_directories(dir.path / "D.json.tmp-dir123");  // not a file of ours
    writeFile(dir.path / "S.json", "{\"DifficultyText\": \"Hard\"}");
    writeFile(dir.path / "notes.tmp", "mine");
    writeFile(dir.path / "S.json.tmp-toolong", "someone else's");
    auto storage = makeFileStorage(dir.path.string(), log);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.path)) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"D.json.tmp-dir123", "S.json", "S.json.tmp-toolong", "notes.tmp"}));
    EXPECT_EQ(test::readFile(target), "keep me");
    EXPECT_EQ(storage->open("S")->get("DifficultyText"), "Hard");
}

// The recorder's, left by a kill in the voices' folders of the same data folder, go at start too.
TEST(FileStore, TheRecordersStaleTemporaryFilesAreClearedAtStart) {
    TempDir dir;
    KeptLog log;
    for (const char* f : {"voices/.takes/take-1.ogg.tmp", "voices/.takes/take-2.ogg.tmp-a1B2c3",
                          "voices/our-voices/pack.json.tmp-zZ9yY8", "voices/our-voices/Apple.ogg"}) {
        fs::create_directories((dir.path / f).parent_path());
        writeFile(dir.path / f, "x");
    }
    makeFileStorage(dir.path.string(), log);
    EXPECT_TRUE(fs::is_empty(dir.path / "voices" / ".takes"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path / "voices" / "our-voices"), fs::directory_iterator()), 1);
    EXPECT_TRUE(fs::exists(dir.path / "voices" / "our-voices" / "Apple.ogg"));
}

TEST(FileStore, BadFilesReadAsEmptyAndAreLoggedOnce) {
    struct Case { const char* what; std::string content; };
    const std::vector<Case> cases = {
        {"garbled", "{\"DifficultyText\": \"Ha"},
        {"empty", ""},
        {"not an object", "[\"Hard\"]"},
        {"value not a string", "{\"DifficultyText\": 3}"},
        {"huge", "{\"DifficultyText\": \"" + std::string(70 * 1024, 'a') + "\"}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        KeptLog log;
        writeFile(dir.path / "S.json", c.content);
        auto storage = makeFileStorage(dir.path.string(), log);
        auto store = storage->open("S");
        EXPECT_EQ(store->get("DifficultyText"), std::nullopt);
        storage->open("S");
        EXPECT_EQ(log.lines.size(), 1u);
        // A bad file is replaced by the next flush.
        store->set("DifficultyText", "Easy");
        ASSERT_TRUE(store->flush());
        EXPECT_EQ(makeFileStorage(dir.path.string(), log)->open("S")->get("DifficultyText"), "Easy");
    }
}

TEST(FileStore, UnreadableFileReadsAsEmpty) {
    TempDir dir;
    KeptLog log;
    fs::create_directories(dir.path / "Folder.json");  // not a file at all
    EXPECT_EQ(makeFileStorage(dir.path.string(), log)->open("Folder")->get("k"), std::nullopt);
    EXPECT_EQ(log.lines.size(), 1u);
    log.lines.clear();

    writeFile(dir.path / "S.json", "{\"k\":\"v\"}");
    ::chmod((dir.path / "S.json").c_str(), 0);
    if (::access((dir.path / "S.json").c_str(), R_OK) == 0) GTEST_SKIP() << "this user reads files without permission";
    EXPECT_EQ(makeFileStorage(dir.path.string(), log)->open("S")->get("k"), std::nullopt);
    EXPECT_EQ(log.lines.size(), 1u);
}

TEST(FileStore, MissingFileIsQuietlyEmpty) {
    TempDir dir;
    KeptLog log;
    EXPECT_EQ(makeFileStorage((dir.path / "not-yet").string(), log)->open("S")->get("k"), std::nullopt);
    EXPECT_TRUE(log.lines.empty());
}

TEST(FileStore, FlushCreatesMissingFolders) {
    TempDir dir;
    KeptLog log;
    const fs::path deep = dir.path / "a" / "b";
    auto store = makeFileStorage(deep.string(), log)->open("S");
    store->set("k", "v");
    ASSERT_TRUE(store->flush());
    EXPECT_EQ(makeFileStorage(deep.string(), log)->open("S")->get("k"), "v");
}

TEST(FileStore, FailedFlushReturnsFalseLogsAndKeepsTheValue) {
    TempDir dir;
    KeptLog log;
    writeFile(dir.path / "file", "x");  // a plain file where the folder should be
    auto store = makeFileStorage((dir.path / "file" / "store").string(), log)->open("S");
    store->set("k", "v");
    EXPECT_FALSE(store->flush());
    EXPECT_EQ(store->get("k"), "v");
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("S"), std::string::npos);
}

// A value that is not UTF-8 text (a folder name from an old zip file) cannot be written
// as JSON: the save fails as any other, and the file on disk keeps what it had.
TEST(FileStore, AValueThatIsNotUtf8FailsTheSaveAndThrowsNothing) {
    TempDir dir;
    KeptLog log;
    auto store = makeFileStorage(dir.path.string(), log)->open("S");
    store->set("k", "good");
    ASSERT_TRUE(store->flush());
    store->set("k", "caf\xe9");
    bool saved = true;
    EXPECT_NO_THROW(saved = store->flush());
    EXPECT_FALSE(saved);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(makeFileStorage(dir.path.string(), log)->open("S")->get("k"), "good");
}

TEST(FileStore, StaleTemporaryFileIsNeverRead) {
    // A crash between writing the temporary file and renaming it leaves both: the store
    // must read the old complete file, and the next flush must still succeed.
    TempDir dir;
    KeptLog log;
    writeFile(dir.path / "S.json", "{\"k\":\"old\"}");
    for (const auto& e : {"S.json.tmp", ".S.json.tmp", "S.tmp"}) writeFile(dir.path / e, "{\"k\":\"half");
    auto storage = makeFileStorage(dir.path.string(), log);
    auto store = storage->open("S");
    EXPECT_EQ(store->get("k"), "old");
    store->set("k", "new");
    ASSERT_TRUE(store->flush());
    EXPECT_EQ(makeFileStorage(dir.path.string(), log)->open("S")->get("k"), "new");
    EXPECT_TRUE(log.lines.empty());
}

TEST(FileStore, NamesCannotLeaveTheFolder) {
    TempDir dir;
    KeptLog log;
    const fs::path inner = dir.path / "store";
    auto storage = makeFileStorage(inner.string(), log);
    const std::vector<std::string> names = {"../escape", "..", "a/b", "/abs", ".hidden", "x\\y"};
    for (const auto& n : names) {
        auto s = storage->open(n);
        s->set("k", n);
        EXPECT_TRUE(s->flush()) << n;
    }
    // Everything written stays directly inside the folder, one distinct file per name.
    size_t files = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir.path)) {
        if (!e.is_regular_file()) continue;
        ++files;
        EXPECT_EQ(e.path().parent_path(), inner) << e.path();
        EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
    }
    EXPECT_EQ(files, names.size());
    auto reread = makeFileStorage(inner.string(), log);
    for (const auto& n : names) EXPECT_EQ(reread->open(n)->get("k"), n);
}

TEST(FileStore, EmptyNameStaysInMemory) {
    TempDir dir;
    KeptLog log;
    auto s = makeFileStorage(dir.path.string(), log)->open("");
    s->set("k", "v");
    EXPECT_FALSE(s->flush());
    EXPECT_EQ(s->get("k"), "v");
    EXPECT_TRUE(fs::is_empty(dir.path));
}

TEST(MemoryStore, KeepsValuesPerName) {
    auto storage = makeMemoryStorage();
    storage->open("A")->set("k", "1");
    EXPECT_EQ(storage->open("A")->get("k"), "1");
    EXPECT_EQ(storage->open("B")->get("k"), std::nullopt);
    EXPECT_TRUE(storage->open("A")->flush());
}

}  // namespace
}  // namespace lp
