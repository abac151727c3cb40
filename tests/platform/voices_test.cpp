// Where voice packs are found: the system's folders ($XDG_DATA_DIRS), the installed data, the
// user's data folder, in that order; the first pack of a name is the one kept.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/voices.hpp"
#include "test_support.hpp"

namespace lp::test {
namespace {

namespace fs = std::filesystem;

// An unset variable gives the standard pair. One that holds only relative entries gives no folder
// at all, with no fall back to that pair.
TEST(SystemVoiceFolders, ReadsXdgDataDirsInOrder) {
    struct Case {
        const char* value;
        std::vector<std::string> folders;
    };
    const std::vector<std::string> standard{"/usr/local/share/little-puzzles/voices",
                                            "/usr/share/little-puzzles/voices"};
    // The fifth value shows the whole rule: split at the colons, only "/a" and "/c//d/" start at
    // the root, so only they stay, and the second comes out as "/c/d" before the suffix is added.
    const Case cases[] = {
        {nullptr, standard},  // unset
        {"", standard},
        {"/opt/school/share", {"/opt/school/share/little-puzzles/voices"}},
        {"/b/:/a", {"/b/little-puzzles/voices", "/a/little-puzzles/voices"}},  // its order, not sorted
        {"share::/a:./x:/c//d/", {"/a/little-puzzles/voices", "/c/d/little-puzzles/voices"}},  // relative: ignored
        {"relative", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(systemVoiceFolders(c.value), c.folders) << (c.value ? c.value : "(unset)");
}

// Each test gets its own tree under `tmp` with data, user and numbered system folders. A test lays
// out packs first and then searches, and `log` gathers what the search reports.
class VoiceFolders : public ::testing::Test {
protected:
    // These two languages need no pack, so they open each list the tests expect and the first pack
    // found stands at index 2.
    void SetUp() override {
        // A data folder with one built-in language besides English.
        writeFile(data() / "content/voices/languages.json",
                  R"({"languages": [{"code": "en", "name": "English", "folder": "sounds"},
                                    {"code": "ca", "name": "Català", "folder": "sounds/voices/ca"}]})");
    }
    fs::path data() const { return tmp.path / "data"; }
    fs::path user() const { return tmp.path / "user"; }  // its packs are in user()/voices
    // The tail is the one systemVoiceFolders() adds, so sys(2) is also what an entry of `tmp`/sys2
    // in $XDG_DATA_DIRS leads to.
    fs::path sys(int i) const { return tmp.path / ("sys" + std::to_string(i)) / "little-puzzles/voices"; }
    // The id is the folder's name. `name` goes into the JSON unescaped, so it must hold no double
    // quote or backslash.
    void pack(const fs::path& voices, const std::string& id, const std::string& name) {
        writeFile(voices / id / "pack.json", R"({"name": ")" + name + R"(", "language": "en"})");
    }
    std::vector<VoiceDef> find() {
        return findVoices(data().string(), user().string(), &log, {sys(1).string(), sys(2).string()});
    }
    // Keeps the order found, so one comparison checks order, ids and names together.
    static std::vector<std::string> described(const std::vector<VoiceDef>& voices) {
        std::vector<std::string> out;
        for (const VoiceDef& v : voices) out.push_back(v.id + "=" + v.name);
        return out;
    }
    TempDir tmp;
    KeptLog log;
};

// The ids sort in the reverse of the expected order, and the packs are written in reverse too, so
// neither sorting nor creation order could pass.
TEST_F(VoiceFolders, SystemThenInstalledThenUser) {
    pack(user() / "voices", "aa-mine", "Mine");
    pack(data() / "voices", "bb-shipped", "Shipped");
    pack(sys(2), "cc-second", "Second");
    pack(sys(1), "dd-first", "First");
    const auto voices = find();
    EXPECT_EQ(described(voices), (std::vector<std::string>{"en=English", "ca=Català", "dd-first=First",
                                                           "cc-second=Second", "bb-shipped=Shipped", "aa-mine=Mine"}));
    EXPECT_EQ(voices[2].folder, (sys(1) / "dd-first").string());
    EXPECT_TRUE(log.lines.empty()) << ::testing::PrintToString(log.lines);
}

TEST_F(VoiceFolders, FirstPackOfANameIsKeptAndTheOthersNamed) {
    pack(sys(2), "gran", "School's Gran");
    pack(data() / "voices", "gran", "Shipped Gran");
    pack(user() / "voices", "gran", "Pupil's Gran");
    pack(user() / "voices", "ca", "Not Catalan");  // a built-in's name
    const auto voices = find();
    EXPECT_EQ(described(voices), (std::vector<std::string>{"en=English", "ca=Català", "gran=School's Gran"}));
    ASSERT_EQ(log.lines.size(), 3u) << ::testing::PrintToString(log.lines);
    // The colon ends the path, so a longer path with the same beginning does not count.
    for (const fs::path& left : {data() / "voices/gran", user() / "voices/gran", user() / "voices/ca"})
        EXPECT_EQ(std::count_if(log.lines.begin(), log.lines.end(),
                                [&](const std::string& l) { return l.find(left.string() + ":") != std::string::npos; }),
                  1)
            << left;
}

// The list alone would look the same if the folder were read again, since the first "gran" is
// kept. The empty log is the proof: a second reading would report a duplicate.
TEST_F(VoiceFolders, AFolderNamedTwiceIsReadOnce) {
    // A prefix install: the data folder is PREFIX/share/little-puzzles, which $XDG_DATA_DIRS names too.
    const fs::path voices = data() / "voices";
    pack(voices, "gran", "Gran");
    const auto voices1 = findVoices(data().string(), user().string(), &log,
                                    {voices.string(), (tmp.path / "data/../data/voices/").string()});
    EXPECT_EQ(described(voices1), (std::vector<std::string>{"en=English", "ca=Català", "gran=Gran"}));
    EXPECT_TRUE(log.lines.empty()) << ::testing::PrintToString(log.lines);
}

TEST_F(VoiceFolders, WithoutFoldersGivenTheEnvironmentsAreRead) {
    pack(sys(2), "gran", "Gran");
    pack(user() / "voices", "mine", "Mine");
    // "nowhere" is never created, so this also checks that a missing folder does not stop the
    // search from reaching the next one.
    EnvVar dirs("XDG_DATA_DIRS", (tmp.path / "nowhere").string() + ":" + (tmp.path / "sys2").string());
    EXPECT_EQ(described(findVoices(data().string(), user().string(), &log)),
              (std::vector<std::string>{"en=English", "ca=Català", "gran=Gran", "mine=Mine"}));
}

}  // namespace
}  // namespace lp::test
