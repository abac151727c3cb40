// The compiled catalogues as msgfmt writes them, and the texts drawn in a language.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/content.hpp"
#include "engine/env.hpp"
#include "engine/translation.hpp"

namespace lp {
namespace {

namespace fs = std::filesystem;

// A small catalogue with what a .mo can hold: a plain text, a format, a fuzzy one
// (msgfmt leaves it out), an untranslated one, a plural and a text in a context.
const char* kPo = R"(msgid ""
msgstr ""
"Content-Type: text/plain; charset=UTF-8\n"
"Plural-Forms: nplurals=2; plural=(n != 1);\n"

msgid "Settings"
msgstr "Configuració"

#, c-format
msgid "Scan: %s s"
msgstr "Escaneig: %s s"

#, fuzzy
msgid "Back"
msgstr "Enrere"

msgid "Skip"
msgstr ""

msgid "voice"
msgid_plural "voices"
msgstr[0] "veu"
msgstr[1] "veus"

msgctxt "menu"
msgid "Credits"
msgstr "Crèdits del menú"
)";

std::string compiled(const std::string& endianness) {
    const fs::path dir = fs::temp_directory_path() / ("lp-mo-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "t.po") << kPo;
    const std::string cmd = "msgfmt --endianness=" + endianness + " -o '" + (dir / "t.mo").string() + "' '" +
                            (dir / "t.po").string() + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream in(dir / "t.mo", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    fs::remove_all(dir);
    return ss.str();
}

TEST(Translation, ReadsWhatMsgfmtWritesInEitherByteOrder) {
    for (const char* order : {"little", "big"}) {
        SCOPED_TRACE(order);
        std::string why;
        auto t = Translation::parse(compiled(order), why);
        ASSERT_TRUE(t) << why;
        EXPECT_EQ(t->find("Settings"), "Configuració");
        EXPECT_EQ(t->find("Scan: %s s"), "Escaneig: %s s");
        EXPECT_EQ(t->find("voice"), "veu");  // a plural: its first form
        // fuzzy and untranslated texts are not in the file; a context's text is not the plain one
        for (const char* english : {"Back", "Skip", "Credits", "", "Nowhere"}) {
            EXPECT_FALSE(t->has(english)) << english;
            EXPECT_EQ(t->find(english), english);
        }
        EXPECT_EQ(t->size(), 3u);
    }
}

TEST(Translation, ADamagedFileIsRefusedWithAReason) {
    const std::string good = compiled("little");
    std::string why;
    ASSERT_TRUE(Translation::parse(good, why));
    std::string badMagic = good;
    badMagic[0] = 'x';
    std::string farTable = good;
    farTable[12] = '\xff', farTable[13] = '\xff';  // the English table's offset past the end
    std::string longText = good;
    const size_t at = static_cast<unsigned char>(good[12]) + 8;  // the second text's length
    longText[at + 3] = '\x7f';
    struct { const char* name; std::string bytes; } cases[] = {
        {"empty", ""}, {"header cut", good.substr(0, 19)}, {"magic", badMagic}, {"table offset", farTable},
        {"text length", longText}, {"tables cut", good.substr(0, 40)}};
    for (const auto& c : cases) {
        std::string reason;
        EXPECT_FALSE(Translation::parse(c.bytes, reason)) << c.name;
        EXPECT_FALSE(reason.empty()) << c.name;
    }
}

TEST(Translation, FillInKeepsTheTranslationsOrder) {
    EXPECT_EQ(fillIn("Tap the numbers %s, %s, %s", {"two", "three", "one"}), "Tap the numbers two, three, one");
    EXPECT_EQ(fillIn("%s%% and %s", {"50", "more"}), "50% and more");
    EXPECT_EQ(fillIn("%s, %s", {"only"}), "only, ");  // a missing argument is left empty
    EXPECT_EQ(fillIn("100%", {}), "100%");
}

// Authored texts are drawn translated; a text the game set is drawn as set.
TEST(Translation, AuthoredTextsAreDrawnInTheLanguageSetOnesAsSet) {
    Env env;
    std::vector<std::string> images;
    const std::string classes = R"({"classes": [{"name": "Label", "frames": [{"layers": [
        {"type": "text", "text": "Settings", "x": 0, "y": 0, "w": 100, "h": 40}]}]}]})";
    ASSERT_TRUE(parseClasses("c.json", classes, env, images).ok());
    ClipPtr authored = env.create("Label"), set = env.create("Label");
    env.root()->addChild(authored);
    env.root()->addChild(set);
    set->setText("Scan: off");
    auto drawn = [&] {
        std::vector<std::string> out;
        for (const DrawItem& d : env.drawList()) out.push_back(d.layer->text);
        return out;
    };
    EXPECT_EQ(drawn(), (std::vector<std::string>{"Settings", "Scan: off"}));
    std::string why;
    const uint64_t before = env.generation();
    env.setTranslation(Translation::parse(compiled("little"), why));
    EXPECT_GT(env.generation(), before) << "a new language must redraw";
    EXPECT_EQ(drawn(), (std::vector<std::string>{"Configuració", "Scan: off"}));
    EXPECT_EQ(authored->text(), "Settings");  // what the game reads stays the English
    env.setTranslation(nullptr);
    EXPECT_EQ(drawn(), (std::vector<std::string>{"Settings", "Scan: off"}));
}

}  // namespace
}  // namespace lp
