// The one way the game reads and writes files: what is refused, what a write never follows,
// and that nothing else in src/ opens a file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "engine/file_access.hpp"

namespace fs = std::filesystem;

namespace lp {
namespace {

class FileAccess : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("lp-file-access-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    void put(const fs::path& p, const std::string& text) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    static std::string get(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<std::string> names(const fs::path& d) const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(d)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    fs::path dir;
};

// Only a regular file is read, up to its cap; every failure is a reason, an I/O error included
// (reading /proc/self/mem at its start fails with EIO), and a FIFO never blocks the open.
TEST_F(FileAccess, ReadsOnlyARegularFileUpToItsCap) {
    put(dir / "ten", "0123456789");
    fs::create_directories(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_symlink(dir / "ten", dir / "link");
    const struct { std::string path; size_t cap; std::string bytes, reason; bool missing, tooLarge; } cases[] = {
        {(dir / "ten").string(), 10, "0123456789", "", false, false},
        {(dir / "link").string(), 10, "0123456789", "", false, false},  // reading through a link is harmless
        {(dir / "ten").string(), 9, "", "larger than 9 bytes", false, true},
        {(dir / "folder").string(), 10, "", "is a directory", false, false},
        {(dir / "fifo").string(), 10, "", "not a regular file", false, false},
        {"/dev/zero", 10, "", "not a regular file", false, false},
        {"/proc/self/mem", 10, "", "Input/output error", false, false},
        {"/proc/self/statm", 1 << 20, "?", "", false, false},  // says 0 bytes, holds some
        {(dir / "none").string(), 10, "", "No such file or directory", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        FileBytes f;
        ASSERT_NO_THROW(f = readFileCapped(c.path, c.cap));
        EXPECT_EQ(f.reason, c.reason);
        EXPECT_EQ(f.missing, c.missing);
        EXPECT_EQ(f.tooLarge, c.tooLarge);
        if (c.bytes == "?")
            EXPECT_FALSE(f.bytes.empty());
        else
            EXPECT_EQ(f.bytes, c.bytes);
    }
    EXPECT_EQ(readFileHead((dir / "ten").string(), 4).bytes, "0123");
    EXPECT_EQ(readFileHead((dir / "ten").string(), 40).bytes, "0123456789");
    EXPECT_EQ(readFileHead((dir / "fifo").string(), 4).reason, "not a regular file");
}

// A write below the data folder follows no link: one at the final name is replaced (the file it
// pointed to stays), one standing for a folder is refused, one planted at a temporary name is
// never opened; nothing but the file is left.
TEST_F(FileAccess, AtomicWriteFollowsNoLinkBelowTheDataFolder) {
    const fs::path outside = dir / "outside", root = dir / "data";
    put(outside / "precious", "precious");
    fs::create_directories(root / "voices");
    fs::create_symlink(outside / "precious", root / "voices" / "pack.json");
    fs::create_symlink(outside / "precious", root / "voices" / "pack.json.tmp");
    ASSERT_EQ(writeFileAtomic(root.string(), "voices/pack.json", std::string_view("new")), "");
    EXPECT_EQ(get(outside / "precious"), "precious");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(root / "voices" / "pack.json")));
    EXPECT_EQ(get(root / "voices" / "pack.json"), "new");
    EXPECT_EQ(names(root / "voices"), (std::vector<std::string>{"pack.json", "pack.json.tmp"}));

    fs::create_directory_symlink(outside, root / "voices" / "ours");
    const std::string why = writeFileAtomic(root.string(), "voices/ours/a.ogg", std::string_view("x"));
    EXPECT_NE(why.find("not a folder"), std::string::npos) << why;
    EXPECT_EQ(moveFileWithin(root.string(), "voices/pack.json", "voices/ours/b.ogg").empty(), false);
    EXPECT_EQ(names(outside), (std::vector<std::string>{"precious"}));
    for (const char* bad : {"../escape", "voices/../../escape", "/abs", ""})
        EXPECT_NE(writeFileAtomic(root.string(), bad, std::string_view("x")), "") << bad;
    EXPECT_FALSE(fs::exists(dir / "escape"));

    // Folders are made; a move makes the destination's.
    ASSERT_EQ(writeFileAtomic(root.string(), "voices/.takes/take-1.ogg", std::string_view("take")), "");
    ASSERT_EQ(moveFileWithin(root.string(), "voices/.takes/take-1.ogg", "voices/mine/Apple.ogg"), "");
    EXPECT_EQ(get(root / "voices" / "mine" / "Apple.ogg"), "take");
    EXPECT_TRUE(fs::is_empty(root / "voices" / ".takes"));
}

// What a killed write leaves (NAME.tmp-XXXXXX, or the older fixed NAME.tmp) is removed, a link
// itself and never what it points to; folders and other names stay, and a folder that is a link
// is not looked into.
TEST_F(FileAccess, StaleTemporaryFilesAreCleared) {
    const fs::path takes = dir / "voices" / ".takes";
    put(dir / "outside" / "keep.tmp", "theirs");
    put(takes / "take-1.ogg.tmp", "half");
    put(takes / "take-2.ogg.tmp-a1B2c3", "half");
    fs::create_symlink(dir / "outside" / "keep.tmp", takes / "take-3.ogg.tmp-zZ9yY8");
    fs::create_directories(takes / "dir.tmp-abcdef");
    put(takes / "take-4.ogg", "kept take");
    put(takes / "x.tmp-toolong", "someone else's");
    fs::create_directory_symlink(dir / "outside", dir / "voices" / "our-voices");
    clearTemporaryFiles(dir.string(), "voices/.takes");
    clearTemporaryFiles(dir.string(), "voices/our-voices");
    EXPECT_EQ(names(takes), (std::vector<std::string>{"dir.tmp-abcdef", "take-4.ogg", "x.tmp-toolong"}));
    EXPECT_EQ(get(dir / "outside" / "keep.tmp"), "theirs");
}

// Every file of src/ is opened here or not at all. The exceptions, each with its reason:
const std::set<std::string> kMayOpen = {
    "engine/file_access.cpp",  // the reader and the writer themselves
};

// Whether a line of code opens a file: std::ifstream, std::ofstream, std::fstream, fopen, SDL's
// openers by name, or a call of open() or openat(). A member named open (`x.open(`, `p->open(`, `Store::open(`, its
// declaration `bool open(`) is the game's own: stores, links, traces.
bool opensAFile(const std::string& code) {
    // (SDL's libraries open a file by its name too: the game hands them streams it opened)
    static const std::regex streamOrFopen(
        R"(std::(i|o)?fstream\b|\bfopen\s*\(|\b(SDL_RWFromFile|Mix_LoadWAV|Mix_LoadMUS|TTF_OpenFont|IMG_Load)\s*\()");
    if (std::regex_search(code, streamOrFopen)) return true;
    static const std::regex openCall(R"(\bopen(at)?\s*\()");
    for (std::sregex_iterator it(code.begin(), code.end(), openCall), end; it != end; ++it) {
        size_t at = static_cast<size_t>(it->position());
        const size_t args = code.find_first_not_of(" \t", at + static_cast<size_t>(it->length()));
        if (args != std::string::npos && code[args] == ')') continue;  // open(): a member; the system's takes a path
        if (at >= 2 && code.compare(at - 2, 2, "::") == 0) {
            at -= 2;  // ::open( is the system's; Name::open( a member
            if (at == 0 || !(std::isalnum(static_cast<unsigned char>(code[at - 1])) || code[at - 1] == '_')) return true;
            continue;
        }
        size_t before = code.find_last_not_of(" \t", at == 0 ? std::string::npos : at - 1);
        if (at == 0 || before == std::string::npos) return true;
        const char c = code[before];
        if (c == '.' || (c == '>' && before > 0 && code[before - 1] == '-')) continue;  // a member's call
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '>' || c == '&' || c == '*') {
            const size_t word = code.find_last_not_of("abcdefghijklmnopqrstuvwxyz", before);
            if (code.compare(word + 1, before - word, "return") == 0) return true;
            continue;  // a declaration: TYPE open(
        }
        return true;
    }
    return false;
}

TEST(FileAccessOnly, TheCheckSeesEveryWayToOpen) {
    for (const char* yes : {"std::ifstream in(path);", "std::ofstream(p) << x;", "FILE* f = std::fopen(p, \"r\");",
                            "const int fd = ::open(p, O_RDONLY);", "int fd = open(p, O_RDONLY);",
                            "return ::openat(d, n, O_RDONLY);", "if (open(p, 0) < 0)", "return open(p, 0);",
                            "chunk_ = Mix_LoadWAV(path_.c_str());", "TTF_Font* f = TTF_OpenFont(kFontPath, px);",
                            "SDL_RWops* out = SDL_RWFromFile(file.c_str(), \"wb\");"})
        EXPECT_TRUE(opensAFile(yes)) << yes;
    for (const char* no : {"store_ = storage->open(kStore);", "return out_.open(file);", "void SettingsPanel::open() {",
                           "bool open(const std::string& url) override;", "std::shared_ptr<Store> open(const std::string& n)",
                           "openTile(tile);", "FILE* f = ::fdopen(fd, \"rb\");", "DIR* d = ::fdopendir(fd);",
                           "chunk_ = in ? Mix_LoadWAV_RW(in, 1) : nullptr;", "if (!store_) store_ = open();"})
        EXPECT_FALSE(opensAFile(no)) << no;
}

TEST(FileAccessOnly, NothingElseInSrcOpensAFile) {
    const fs::path src = fs::path(LP_SOURCE_DIR) / "src";
    std::vector<std::string> found;
    size_t files = 0;
    for (const auto& e : fs::recursive_directory_iterator(src)) {
        const std::string ext = e.path().extension().string();
        if (!e.is_regular_file() || (ext != ".cpp" && ext != ".hpp")) continue;
        const std::string rel = fs::relative(e.path(), src).generic_string();
        ++files;
        if (kMayOpen.count(rel)) continue;
        std::ifstream in(e.path());
        int n = 0;
        for (std::string line; std::getline(in, line);) {
            ++n;
            const size_t comment = line.find("//");
            if (opensAFile(comment == std::string::npos ? line : line.substr(0, comment)))
                found.push_back(rel + ":" + std::to_string(n) + ": " + line);
        }
    }
    EXPECT_GT(files, 100u);
    EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
}

}  // namespace
}  // namespace lp
