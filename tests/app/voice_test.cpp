// The voice: which one speaks (command line, store, settings file, locale),
// how a voice's missing or bad files fall back, and the settings' second page.
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "app/settings/voice_store.hpp"
#include "platform/common/media_checks.hpp"
#include "platform/null/null_platform.hpp"
#include "support/game_fixture.hpp"

namespace fs = std::filesystem;

namespace lp::test {
namespace {

// Builds a VoiceDef in memory. Without a language the id stands in for it, so voice("ca",
// "Català") speaks "ca", while a pack passes its own. The folder is only a path here; nothing
// creates it.
VoiceDef voice(const std::string& id, const std::string& name, bool pack = false, const std::string& lang = "") {
    VoiceDef v;
    v.id = id;
    v.name = name;
    v.pack = pack;
    v.language = lang.empty() ? id : lang;
    v.folder = "/voices/" + id;
    return v;
}

// The tests lean on this mix: "our-voices" has a language that is also a voice in the list, while
// "nan" speaks "de", which no entry offers. Adding a "de" voice would change the expected results
// below.
const std::vector<VoiceDef> kVoices = {voice("en", "English"), voice("ca", "Català"), voice("fi", "Suomi"),
                                       voice("our-voices", "Our voices", true, "ca"), voice("nan", "Nan", true, "de")};

TEST(Voice, LocaleNamesItsLanguage) {
    // Territory, codeset and modifier are dropped and the rest is lowercased, so "it_IT@euro"
    // gives "it" and "CS_CZ" gives "cs". C and POSIX name no language and give an empty string, as
    // an empty locale does.
    const std::pair<const char*, const char*> cases[] = {
        {"ca_ES.UTF-8", "ca"}, {"fi", "fi"}, {"it_IT@euro", "it"}, {"CS_CZ", "cs"},
        {"C", ""}, {"C.UTF-8", ""}, {"POSIX", ""}, {"", ""},
    };
    for (const auto& [locale, lang] : cases) EXPECT_EQ(localeLanguage(locale), lang) << locale;
}

TEST(Voice, ResolutionTakesTheFirstThatNamesAVoice) {
    struct Case {
        const char* option;
        std::optional<std::string> stored;
        const char* configured;
        const char* locale;
        const char* want;
    };
    const Case cases[] = {
        {"fi", "ca", "ca", "ca_ES.UTF-8", "fi"},             // --voice first
        {"", "fi", "ca", "ca_ES.UTF-8", "fi"},               // then the store
        {"", std::nullopt, "fi", "ca_ES.UTF-8", "fi"},       // then the settings file
        {"", std::nullopt, "", "ca_ES.UTF-8", "ca"},         // then the locale
        {"", std::nullopt, "", "de_DE.UTF-8", "en"},         // no voice for it: English
        {"", std::nullopt, "", "C", "en"},
        {"", std::nullopt, "", "", "en"},
        {"klingon", "", "", "fi_FI", "fi"},                  // an unknown name is passed over
        {"Our voices", std::nullopt, "", "", "our-voices"},  // a pack, by its name
        {"CATALÀ", std::nullopt, "", "", "en"},              // names match in ASCII case only
        {"CA", std::nullopt, "", "", "en"},                  // ids are exact
        {"", std::nullopt, "", "our-voices", "en"},          // the locale never picks a pack
    };
    for (const Case& c : cases) {
        VoicePrefs p{c.option, c.configured, c.locale};
        EXPECT_EQ(resolveVoice(kVoices, p, c.stored), c.want)
            << "option=" << c.option << " stored=" << c.stored.value_or("-") << " configured=" << c.configured
            << " locale=" << c.locale;
    }
    std::vector<std::string> skipped;
    resolveVoice(kVoices, VoicePrefs{"klingon", "", ""}, std::string("vulcan"), &skipped);
    EXPECT_EQ(skipped, (std::vector<std::string>{"klingon", "vulcan"}));
}

// A pack whose folder differs from a built-in's id only in case is a voice of its own, both ways.
TEST(Voice, IdsAreExactAndNamesMatchInAnyCase) {
    const std::vector<VoiceDef> voices = {voice("en", "English"), voice("ca", "Català"),
                                          voice("CA", "Gran", true, "ca"), voice("Fi", "Suomi pack", true, "fi"),
                                          voice("fi", "Suomi")};
    const std::pair<const char*, const char*> cases[] = {
        {"ca", "ca"}, {"CA", "CA"}, {"Fi", "Fi"}, {"fi", "fi"}, {"Català", "ca"},
        {"gran", "CA"}, {"GRAN", "CA"}, {"suomi", "fi"}, {"cA", ""}, {"FI", ""},
    };
    for (const auto& [name, id] : cases) {
        const VoiceDef* v = findVoice(voices, name);
        EXPECT_EQ(v ? v->id : "", id) << name;
    }
}

TEST(Voice, PackFallsBackToItsLanguageWhenBuiltIn) {
    // The chain holds pointers, so it is turned into ids that can be compared and printed.
    auto ids = [](const std::vector<const VoiceDef*>& chain) {
        std::vector<std::string> out;
        for (const VoiceDef* v : chain) out.push_back(v->id);
        return out;
    };
    EXPECT_EQ(ids(voiceChain(kVoices, "our-voices")), (std::vector<std::string>{"our-voices", "ca"}));
    // No voice in the list speaks "de", so this pack has nothing behind it but English.
    EXPECT_EQ(ids(voiceChain(kVoices, "nan")), (std::vector<std::string>{"nan"}));
    EXPECT_EQ(ids(voiceChain(kVoices, "fi")), (std::vector<std::string>{"fi"}));
    // English is what remains when a chain runs out, so it is not listed: its own chain is empty,
    // and so is that of an unknown id.
    EXPECT_TRUE(voiceChain(kVoices, "en").empty());
    EXPECT_TRUE(voiceChain(kVoices, "gone").empty());
}

// A pack in a user data folder, next to the real built-in languages.
class VoicePack : public ::testing::Test {
protected:
    void SetUp() override {
        user = fs::temp_directory_path() / ("lp-voicepack-" + std::to_string(::getpid()));
        fs::remove_all(user);
        fs::create_directories(user / "voices" / "gran");
        data = LP_DATA_DIR;
    }
    void TearDown() override { fs::remove_all(user); }
    void write(const fs::path& rel, const std::string& bytes) {
        fs::create_directories((user / rel).parent_path());
        std::ofstream(user / rel, std::ios::binary) << bytes;
    }
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string clip(const std::string& lang, const std::string& asset) const {
        return read(fs::path(data) / "content/sounds/voices" / lang / (asset + ".ogg"));
    }
    std::map<std::string, std::string> catalogueVoices() {
        auto audio = makeNullAudio(data, log);
        const auto voices = findVoices(data, user.string(), &log);
        SoundCatalogue c;
        c.create(*audio, voiceChain(voices, "gran"));
        c.create(*audio, voiceChain(voices, "gran"));  // the menu entered again
        std::map<std::string, std::string> out;
        for (const char* a : {"Apple", "Lion", "Tiger", "Zebra", "Moon", "button"}) out[a] = c.asset(a)->voice();
        return out;
    }
    fs::path user;
    std::string data;
    FakeLog log;
};

TEST_F(VoicePack, TruncatedOrHugeFileFallsBackWithOneLogLine) {
    write("voices/gran/pack.json", R"({"name": "Gran", "language": "ca"})");
    // A voice is known by the folder it came from, not by what is said: this Italian clip counts
    // as "gran".
    write("voices/gran/Apple.ogg", clip("it", "Apple"));
    const std::string lion = clip("it", "Lion");
    write("voices/gran/Lion.ogg", lion.substr(0, lion.size() / 2));            // cut short
    // The front is still a valid clip, so only its size can be the reason to refuse it.
    write("voices/gran/Tiger.ogg", clip("it", "Tiger") + std::string(3 << 20, '\0'));  // 3 MiB over
    write("voices/gran/Zebra.ogg", "RIFF....WAVEfmt ");                        // not Ogg at all
    const auto said = catalogueVoices();
    EXPECT_EQ(said.at("Apple"), "gran");
    EXPECT_EQ(said.at("Lion"), "ca");   // the pack's language says what it cannot
    EXPECT_EQ(said.at("Tiger"), "ca");
    EXPECT_EQ(said.at("Zebra"), "ca");
    EXPECT_EQ(said.at("Moon"), "ca");   // not in the pack
    EXPECT_EQ(said.at("button"), "");   // effects are shared
    // One line each for Lion, Tiger and Zebra. Moon is simply absent from the pack, which is no
    // error and is not logged.
    ASSERT_EQ(log.lines.size(), 3u) << ::testing::PrintToString(log.lines);
    // Counts the lines that hold both the file name and the reason, so a right reason given for
    // the wrong file does not pass.
    auto logged = [&](const std::string& file, const std::string& why) {
        return std::count_if(log.lines.begin(), log.lines.end(), [&](const std::string& l) {
            return l.find(file) != std::string::npos && l.find(why) != std::string::npos;
        });
    };
    EXPECT_EQ(logged("Lion.ogg", "truncated"), 1);
    EXPECT_EQ(logged("Tiger.ogg", "too large"), 1);
    EXPECT_EQ(logged("Zebra.ogg", "not an Ogg file"), 1);
}

// A pack is outside data: a pack.json or a clip that cannot be read (an I/O error: reading
// /proc/self/mem at its start fails with EIO), or a pack.json over the store's 64 KiB, is left
// out with one line each, and nothing throws.
TEST_F(VoicePack, UnreadableOrOversizedFilesAreLeftOutWithOneLineEach) {
    write("voices/big/pack.json", std::string(64 * 1024, ' ') + R"({"name": "Big"})");
    fs::create_directories(user / "voices/eio");
    fs::create_symlink("/proc/self/mem", user / "voices/eio/pack.json");
    write("voices/gran/pack.json", R"({"name": "Gran", "language": "ca"})");
    fs::create_symlink("/proc/self/mem", user / "voices/gran/Apple.ogg");
    std::vector<VoiceDef> voices;
    ASSERT_NO_THROW(voices = findVoices(data, user.string(), &log));
    std::vector<std::string> packs;
    for (const VoiceDef& v : voices)
        if (v.pack) packs.push_back(v.id);
    EXPECT_EQ(packs, (std::vector<std::string>{"gran"}));
    auto logged = [&](const std::string& file, const std::string& why) {
        return std::count_if(log.lines.begin(), log.lines.end(), [&](const std::string& l) {
            return l.find(file) != std::string::npos && l.find(why) != std::string::npos;
        });
    };
    EXPECT_EQ(logged("big/pack.json", "larger than 64 KiB"), 1) << ::testing::PrintToString(log.lines);
    EXPECT_EQ(logged("eio/pack.json", "Input/output error"), 1) << ::testing::PrintToString(log.lines);
    log.lines.clear();
    std::map<std::string, std::string> said;
    ASSERT_NO_THROW(said = catalogueVoices());
    EXPECT_EQ(said.at("Apple"), "ca");
    EXPECT_EQ(logged("gran/Apple.ogg", "Input/output error"), 1) << ::testing::PrintToString(log.lines);
}

TEST_F(VoicePack, PackInAnotherLanguageFallsBackToEnglish) {
    write("voices/gran/pack.json", R"({"name": "Gran", "language": "de"})");
    const std::string lion = clip("it", "Lion");
    // Only the last 10 bytes are missing, so even slight damage at the end must be noticed.
    write("voices/gran/Lion.ogg", lion.substr(0, lion.size() - 10));
    const auto said = catalogueVoices();
    // "de" is not built in, so the chain ends with the pack and the English clip is used, shown by
    // the empty voice name.
    EXPECT_EQ(said.at("Lion"), "");
    EXPECT_EQ(said.at("Apple"), "");
    EXPECT_EQ(log.lines.size(), 1u);
}

TEST_F(VoicePack, BadPacksAreLeftOutAndNamed) {
    // The language may be left out: this pack is kept, with an empty language.
    write("voices/gran/pack.json", R"({"name": "Gran"})");
    write("voices/ca/pack.json", R"({"name": "Not Catalan", "language": "ca"})");  // a built-in's id
    write("voices/broken/pack.json", R"({"name": )");
    write("voices/noname/pack.json", R"({"language": "ca"})");
    write("voices/loose/Apple.ogg", clip("it", "Apple"));  // no pack.json: not a pack, not logged
    const auto voices = findVoices(data, user.string(), &log);
    std::vector<std::string> ids;
    for (const VoiceDef& v : voices) ids.push_back(v.id);
    // The built-in languages come first and the pack after them, which is why back() below is
    // "gran".
    EXPECT_EQ(ids, (std::vector<std::string>{"en", "ca", "cs", "it", "fi", "gran"}));
    EXPECT_EQ(voices.back().name, "Gran");
    EXPECT_EQ(voices.back().language, "");
    ASSERT_EQ(log.lines.size(), 3u) << ::testing::PrintToString(log.lines);
    for (const char* bad : {"/ca", "/broken/", "/noname/"})
        EXPECT_EQ(std::count_if(log.lines.begin(), log.lines.end(),
                                [&](const std::string& l) { return l.find(bad) != std::string::npos; }),
                  1)
            << bad;
}

// The Ogg page checksum, so that a test can damage what a page holds and leave the page whole.
uint32_t oggCrc(const std::string& page) {
    uint32_t crc = 0;
    for (unsigned char c : page) {
        crc ^= static_cast<uint32_t>(c) << 24;
        for (int k = 0; k < 8; ++k) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    return crc;
}
// Applies `edit` to the bytes of the page that holds offset `at`, then sets its checksum right.
std::string editPage(std::string ogg, size_t at, const std::function<void(std::string&, size_t)>& edit) {
    size_t page = ogg.rfind("OggS", at);
    edit(ogg, page);
    const size_t segments = static_cast<unsigned char>(ogg[page + 26]);
    size_t size = 27 + segments;
    for (size_t i = 0; i < segments; ++i) size += static_cast<unsigned char>(ogg[page + 27 + i]);
    std::string copy = ogg.substr(page, size);
    for (int i = 22; i < 26; ++i) copy[i] = 0;
    const uint32_t crc = oggCrc(copy);
    for (int i = 0; i < 4; ++i) ogg[page + 22 + i] = static_cast<char>(crc >> (8 * i));
    return ogg;
}

// Whole pages that hold a damaged setup header, or a last page claiming hours: the first is
// refused with one line before it is ever played, the second plays for as long as it holds.
TEST_F(VoicePack, ClipsAreDecodedWholeBeforeTheyArePlayed) {
    write("voices/gran/pack.json", R"({"name": "Gran", "language": "ca"})");
    const std::string apple = clip("it", "Apple");
    const size_t setup = apple.find("\x05vorbis");
    ASSERT_NE(setup, std::string::npos);
    const size_t book = apple.find("BCV", setup);  // the first codebook's sync pattern
    ASSERT_NE(book, std::string::npos);
    write("voices/gran/Apple.ogg", editPage(apple, book, [&](std::string& o, size_t) { o[book] = 'X'; }));
    const std::string lion = clip("it", "Lion");
    const size_t last = lion.rfind("OggS");
    write("voices/gran/Lion.ogg", editPage(lion, last, [](std::string& o, size_t page) {
              for (int i = 0; i < 8; ++i) o[page + 6 + i] = i == 5 ? '\x01' : '\0';  // 2^40 samples
          }));
    write("voices/gran/Tiger.ogg", clip("it", "Tiger"));
    ASSERT_EQ(checkOggFile((user / "voices/gran/Apple.ogg").string()), "") << "the pages are whole";
    const auto said = catalogueVoices();
    EXPECT_EQ(said.at("Apple"), "ca") << "the damaged clip is never played";
    EXPECT_EQ(said.at("Lion"), "gran");
    EXPECT_EQ(said.at("Tiger"), "gran");
    EXPECT_EQ(log.lines.size(), 1u) << ::testing::PrintToString(log.lines);
    if (!log.lines.empty()) {
        EXPECT_NE(log.lines[0].find("Apple.ogg"), std::string::npos);
    }
    // The length is the decoded clip's: within a block of what the unharmed file's last page says.
    auto audio = makeNullAudio(data, log);
    const double real = oggLengthMs((fs::path(data) / "content/sounds/voices/it/Lion.ogg").string());
    const double played =
        audio->voiceSound("Lion", "gran", (user / "voices/gran/Lion.ogg").string(), true)->lengthMs();
    EXPECT_GT(played, 0);
    EXPECT_NEAR(played, real, 50);
}

// A folder name that is not UTF-8 (old zip files make them) can be no voice's id: the
// store, the trace and --voice all carry ids as text. The pack is left out and named.
TEST_F(VoicePack, APackFolderWhoseNameIsNotUtf8IsLeftOut) {
    write("voices/gran/pack.json", R"({"name": "Gran"})");
    write("voices/Gro\xdfmutter/pack.json", R"({"name": "Oma"})");  // Latin-1
    write("voices/\xc3/pack.json", R"({"name": "Cut"})");            // a lead byte alone
    std::vector<std::string> ids;
    for (const VoiceDef& v : findVoices(data, user.string(), &log)) ids.push_back(v.id);
    EXPECT_EQ(ids.back(), "gran");
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "Gro\xdfmutter"), 0);
    ASSERT_EQ(log.lines.size(), 2u) << ::testing::PrintToString(log.lines);
    for (const std::string& l : log.lines)
        for (unsigned char c : l) EXPECT_LT(c, 0x80) << "the name is escaped: " << l;
}

// The game with two voices: the settings' second page and what a choice does.
class VoicePage : public GameFixture {
public:
    void SetUp() override {
        VoiceDef en = voice("en", "English"), ca = voice("ca", "Català");
        // Catalan lacks "Chooseapuzzle" and "Lion" on purpose; the tests below use them to see
        // English step in.
        ca.assets = {"Chooseapuzzle2", "Fruit", "Apple"};
        platform.voices = {en, ca};
        // The base SetUp runs last, so that both voices are already in platform when it starts.
        GameFixture::SetUp();
    }
    void openPage() {
        F().musicPlaying = true;
        anyClip("settings")->setVisible(true);
        tap("voicePageBtn");
    }
};

TEST_F(VoicePage, ShowsEachVoiceByItsNameWithTheOneInUseTicked) {
    openPage();
    ASSERT_TRUE(clip("voicePage"));
    EXPECT_EQ(clip("voice1")->text(), "English");
    // Frame 2 shows the tick and frame 1 is the plain choice.
    EXPECT_EQ(clip("voice1")->currentFrame(), 2);
    EXPECT_EQ(clip("voice2")->text(), "Català");
    EXPECT_EQ(clip("voice2")->currentFrame(), 1);
    EXPECT_FALSE(clip("voice3"));  // no third voice: its choice is hidden
    tap("voiceBackBtn");
    EXPECT_FALSE(clip("voicePage"));
    EXPECT_TRUE(clip("okbtn"));
}

TEST_F(VoicePage, ChoiceSpeaksAtOnceIsStoredAndCutsNothingOff) {
    openPage();
    clearCalls();
    tap("voice2");
    EXPECT_EQ(audio.calls, (std::vector<std::string>{"sound button"}));  // no stopall
    auto& store = *storage.stores.at("Voice");
    // Compares what was flushed, so a choice that was set but not yet written out would fail.
    EXPECT_EQ(store.flushed, (std::map<std::string, std::string>{{"VoiceName", "ca"}}));
    EXPECT_EQ(clip("voice2")->currentFrame(), 2);
    EXPECT_EQ(clip("voice1")->currentFrame(), 1);
    tap("voiceBackBtn");
    tap("okbtn");
    clearCalls();
    openTile(1);
    EXPECT_EQ(sounds(), (std::vector<std::string>{"Fruit@ca"}));
    // The choice outlives Home; a name the voice lacks is said in English.
    app->context().home();
    EXPECT_EQ(sounds().back(), "Chooseapuzzle2@ca");
    EXPECT_EQ(G().sounds.asset("Lion")->voice(), "");
    EXPECT_EQ(G().sounds.asset("Apple")->voice(), "ca");
}

// Keys on the open page walk its own controls, never the covered first page's.
TEST_F(VoicePage, KeysWalkAndChooseThePageThatIsShown) {
    openPage();
    const int hard = anyClip("HardCheckbox")->currentFrame();
    std::vector<std::string> walked;
    for (int i = 0; i < 5; ++i) {
        key("Tab");
        walked.push_back(trace.of("focus").back()["clip"]);
    }
    EXPECT_EQ(walked, (std::vector<std::string>{"voice1", "voice2", "voiceBackBtn", "recordVoicesBtn", "voice1"}));
    key("Tab");
    key("Return");  // voice2
    EXPECT_EQ(storage.stores.at("Voice")->flushed, (std::map<std::string, std::string>{{"VoiceName", "ca"}}));
    EXPECT_EQ(anyClip("HardCheckbox")->currentFrame(), hard) << "the hidden first page is untouched";
    key("Tab");
    key("Return");  // back to the first page, whose controls the keys walk again
    EXPECT_FALSE(clip("voicePage"));
    key("Tab");
    EXPECT_EQ(trace.of("focus").back()["clip"], "EasyCheckbox");
}

// More voices than the page's slots: five built-ins and three packs that sort before ours.
class ManyVoices : public VoicePage {
public:
    void SetUp() override {
        VoiceDef gran = voice("CA", "Gran", true, "ca");  // differs from a built-in's id in case only
        gran.assets = {"Fruit"};
        platform.voices = {voice("en", "English"), voice("ca", "Català"), gran, voice("cs", "Čeština"),
                           voice("it", "Italiano"), voice("fi", "Suomi")};
        for (const char* id : {"aa", "ab", "ac"}) platform.voices.push_back(voice(id, std::string("Pack ") + id, true, "en"));
        platform.voices.push_back(voice("our-voices", "Our voices", true, "en"));
        GameFixture::SetUp();
    }
    std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (int i = 1; i <= 8; ++i)
            if (ClipPtr c = clip("voice" + std::to_string(i))) out.push_back(c->text());
        return out;
    }
};

// Our voices is on the first page, and the last slot pages through the rest, so that
// every voice can be chosen.
TEST_F(ManyVoices, OurVoicesAlwaysShowsAndMoreVoicesThanSlotsPage) {
    openPage();
    const std::vector<std::string> first = texts();
    ASSERT_EQ(first.size(), 8u);
    EXPECT_NE(std::find(first.begin(), first.end(), "Our voices"), first.end());
    EXPECT_EQ(first.back(), "More voices");
    std::set<std::string> seen(first.begin(), first.end() - 1);
    tap("voice8");
    const std::vector<std::string> second = texts();
    ASSERT_GE(second.size(), 2u);
    EXPECT_EQ(second.back(), "More voices");
    seen.insert(second.begin(), second.end() - 1);
    EXPECT_EQ(seen.size(), platform.voices.size()) << "every voice on one page or the other";
    tap("voice1");  // a voice of the second page is chosen as any other
    auto chosen = std::find_if(platform.voices.begin(), platform.voices.end(),
                               [&](const VoiceDef& v) { return v.name == second.front(); });
    ASSERT_NE(chosen, platform.voices.end());
    EXPECT_EQ(storage.stores.at("Voice")->flushed.at("VoiceName"), chosen->id);
    EXPECT_EQ(clip("voice1")->currentFrame(), 2);
    tap("voice8");
    EXPECT_EQ(texts(), first) << "and round to the first page again";
}

// The recorder's Back: the menu again, the settings open on the voice page at the page of
// voices left on show, the voice in use still ticked; the recorder's Home leads to the menu only.
TEST_F(ManyVoices, TheRecordersBackReturnsToTheVoicePageAsItWasLeft) {
    openPage();
    tap("voice8");  // the second page of voices
    tap("voice1");
    const std::vector<std::string> left = texts();
    tap("recordVoicesBtn");
    ASSERT_EQ(app->currentPosition(), G().recorderPosition());
    ASSERT_TRUE(clip("recordBackBtn"));
    clearCalls();
    tap("recordBackBtn");
    EXPECT_EQ(app->currentPosition(), 1);
    EXPECT_EQ(sounds().front(), "button");
    ASSERT_TRUE(clip("settings"));
    ASSERT_TRUE(clip("voicePage"));
    EXPECT_EQ(texts(), left);
    EXPECT_EQ(clip("voice1")->currentFrame(), 2);
    tap("voiceBackBtn");
    EXPECT_TRUE(clip("okbtn"));
    tap("okbtn");
    G().goToPosition(G().recorderPosition());
    tap("Home_btn");
    EXPECT_EQ(app->currentPosition(), 1);
    EXPECT_FALSE(clip("settings")) << "Home opens no panel";
}

// A pack named "CA" beside the built-in "ca": each shows by its own name and each is spoken.
TEST_F(ManyVoices, APackWhoseIdDiffersOnlyInCaseIsItsOwnVoice) {
    openPage();
    const std::vector<std::string> shown = texts();
    EXPECT_EQ(shown[1], "Català");
    const auto gran = std::find(shown.begin(), shown.end(), "Gran");
    ASSERT_NE(gran, shown.end()) << "the pack shows by its own name";
    const std::string slot = "voice" + std::to_string(gran - shown.begin() + 1);
    tap(slot);
    EXPECT_EQ(clip(slot)->currentFrame(), 2);
    EXPECT_EQ(clip("voice2")->currentFrame(), 1);
    EXPECT_EQ(G().sounds.asset("Fruit")->voice(), "CA");
    EXPECT_EQ(storage.stores.at("Voice")->flushed.at("VoiceName"), "CA");
    EXPECT_EQ(resolveVoice(platform.voices, {}, "CA"), "CA") << "and at the next launch";
}

TEST_F(VoicePage, TheStoredVoiceSpeaksAtTheNextLaunch) {
    storage.open("Voice")->set("VoiceName", "ca");
    app = std::make_unique<AppRoot>(env, layout, boards, platform, nullptr);
    clearCalls();
    app->launch();
    EXPECT_EQ(G().sounds.asset("Fruit")->voice(), "ca");
    EXPECT_EQ(sounds().front(), "Chooseapuzzle");  // the intro Catalan lacks is said in English
}

// A built-in voice whose package is still on its way (the browser's): its folder is empty
// until the package came.
class VoiceOnItsWay : public VoicePage {
public:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() / ("lp-voice-on-its-way-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        VoiceDef en = voice("en", "English"), ca = voice("ca", "Català");
        ca.folder = folder.string();
        platform.voices = {en, ca};
        packages.away = {"voice-ca"};
        GameFixture::SetUp();
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    void comes() {
        for (const char* asset : {"Fruit", "Apple"}) std::ofstream(folder / (std::string(asset) + ".ogg")) << "ogg";
        packages.arrive("voice-ca");
    }
    std::filesystem::path folder;
};

TEST_F(VoiceOnItsWay, AChosenVoiceIsFetchedThenInUseTickedAndStored) {
    openPage();
    tap("voice2");
    EXPECT_EQ(packages.fetched, std::vector<std::string>{"voice-ca"});
    ticks(10);
    EXPECT_EQ(clip("voice1")->currentFrame(), 2) << "English stays ticked until the voice came";
    EXPECT_EQ(clip("voice2")->currentFrame(), 1);
    EXPECT_FALSE(storage.open("Voice")->get("VoiceName"));
    EXPECT_EQ(G().sounds.asset("Fruit")->voice(), "");
    comes();
    ticks(1);
    EXPECT_EQ(clip("voice2")->currentFrame(), 2);
    EXPECT_EQ(clip("voice1")->currentFrame(), 1);
    EXPECT_EQ(storage.stores.at("Voice")->flushed.at("VoiceName"), "ca");
    EXPECT_EQ(G().sounds.asset("Fruit")->voice(), "ca") << "its files were listed again";
    EXPECT_EQ(G().sounds.asset("Lion")->voice(), "");
}

TEST_F(VoiceOnItsWay, TheStoredVoiceSpeaksOnceItsPackageCame) {
    storage.open("Voice")->set("VoiceName", "ca");
    app = std::make_unique<AppRoot>(env, layout, boards, platform, nullptr);
    app->launch();
    EXPECT_EQ(packages.fetched, std::vector<std::string>{"voice-ca"});
    EXPECT_EQ(G().sounds.asset("Apple")->voice(), "") << "English until it came";
    comes();
    ticks(1);
    EXPECT_EQ(G().sounds.asset("Apple")->voice(), "ca");
    EXPECT_FALSE(storage.stores.at("Voice")->flushed.count("VoiceName")) << "nothing chosen, nothing written";
}

// The grown-ups' screens in the language of the voice, with the real catalogues.
class ScreenTexts : public GameFixture {
public:
    void start(const std::string& locale, const std::string& packLanguage = "") {
        VoiceDef en = voice("en", "English"), ca = voice("ca", "Català"), fi = voice("fi", "Suomi");
        platform.voices = {en, ca, fi};
        if (!packLanguage.empty()) {
            VoiceDef pack = voice("grandma", "Grandma");
            pack.pack = true;
            pack.language = packLanguage;
            platform.voices.push_back(pack);
            platform.voicePrefs.option = "grandma";
        }
        platform.voicePrefs.locale = locale;
        platform.dataRoot = LP_DATA_DIR;
        GameFixture::SetUp();
    }
    void SetUp() override {}
    // What `name` draws: its first text layer as the drawer gets it.
    std::string drawn(const std::string& name) {
        ClipPtr c = anyClip(name);
        if (!c) return "(no " + name + ")";
        for (const DrawItem& d : env.drawListOf(*c))
            if (d.layer->kind == Layer::Kind::Text && d.clip == c.get()) return d.layer->text;
        return "(no text)";
    }
};

struct TextsCase { const char* locale; const char* pack; const char* ok; const char* scan; };
class ScreenTextsIn : public ScreenTexts, public ::testing::WithParamInterface<TextsCase> {};

TEST_P(ScreenTextsIn, FollowTheVoiceInUse) {
    const TextsCase& c = GetParam();
    start(c.locale, c.pack);
    M().settings().open();
    EXPECT_EQ(drawn("okbtn"), c.ok);
    EXPECT_EQ(drawn("ScanButton"), c.scan);
    EXPECT_EQ(anyClip("okbtn")->text(), "OK");  // the game's own reading stays English
}
INSTANTIATE_TEST_SUITE_P(Voices, ScreenTextsIn, ::testing::Values(
    TextsCase{"ca_ES.UTF-8", "", "D'acord", "Escan.: no"},  // the system's language
    TextsCase{"de_DE.UTF-8", "", "OK", "Scan: off"},           // no voice in it: English
    TextsCase{"C", "fi", "OK", "Selaus: pois"},                // a pack speaks Finnish
    TextsCase{"ca_ES.UTF-8", "de", "OK", "Scan: off"}));       // a pack in a language without texts

TEST_F(ScreenTexts, ChangeWhenTheGrownUpPicksAnotherVoice) {
    start("ca_ES.UTF-8");
    F().musicPlaying = true;
    M().settings().open();
    EXPECT_EQ(drawn("textDifficulty"), "Mode fàcil");
    tap("voicePageBtn");
    EXPECT_EQ(drawn("title"), "Configuració (per als adults)");
    tap("voice3");  // Suomi
    EXPECT_EQ(drawn("voiceBackBtn"), "Palaa");
    // what the game wrote itself follows too: the scan's step and the menu's label
    EXPECT_EQ(anyClip("ScanButton")->text(), "Selaus: pois");
    EXPECT_EQ(anyClip("textDifficulty")->text(), "Helppo taso");
    tap("voice1");  // English
    EXPECT_EQ(drawn("voiceBackBtn"), "Back");
    EXPECT_EQ(anyClip("ScanButton")->text(), "Scan: off");
    EXPECT_EQ(anyClip("textDifficulty")->text(), "Easy Mode");
}

TEST_F(ScreenTexts, TheGatesTaskSaysItsNumbersInWords) {
    settings.taskGate = true;
    start("fi_FI.UTF-8");
    M().gate().pass([] {});
    const std::string task = anyClip("taskText")->text();
    EXPECT_EQ(task.rfind("Napauta numeroita ", 0), 0u) << task;
    for (const char* word : {"yksi", "kaksi", "kolme"}) EXPECT_NE(task.find(word), std::string::npos) << task;
}

}  // namespace
}  // namespace lp::test
