// The voice: which one speaks (command line, store, settings file, locale),
// how a voice's missing or bad files fall back, and the settings' second page.
#include <filesystem>
#include <fstream>

#include "app/settings/voice_store.hpp"
#include "platform/null/null_platform.hpp"
#include "support/game_fixture.hpp"

namespace fs = std::filesystem;

namespace lp::test {
namespace {

VoiceDef voice(const std::string& id, const std::string& name, bool pack = false, const std::string& lang = "") {
    VoiceDef v;
    v.id = id;
    v.name = name;
    v.pack = pack;
    v.language = lang.empty() ? id : lang;
    v.folder = "/voices/" + id;
    return v;
}

const std::vector<VoiceDef> kVoices = {voice("en", "English"), voice("ca", "Català"), voice("fi", "Suomi"),
                                       voice("our-voices", "Our voices", true, "ca"), voice("nan", "Nan", true, "de")};

TEST(Voice, LocaleNamesItsLanguage) {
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
        {"CA", std::nullopt, "", "", "ca"},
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

TEST(Voice, PackFallsBackToItsLanguageWhenBuiltIn) {
    auto ids = [](const std::vector<const VoiceDef*>& chain) {
        std::vector<std::string> out;
        for (const VoiceDef* v : chain) out.push_back(v->id);
        return out;
    };
    EXPECT_EQ(ids(voiceChain(kVoices, "our-voices")), (std::vector<std::string>{"our-voices", "ca"}));
    EXPECT_EQ(ids(voiceChain(kVoices, "nan")), (std::vector<std::string>{"nan"}));
    EXPECT_EQ(ids(voiceChain(kVoices, "fi")), (std::vector<std::string>{"fi"}));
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
    write("voices/gran/Apple.ogg", clip("it", "Apple"));
    const std::string lion = clip("it", "Lion");
    write("voices/gran/Lion.ogg", lion.substr(0, lion.size() / 2));            // cut short
    write("voices/gran/Tiger.ogg", clip("it", "Tiger") + std::string(3 << 20, '\0'));  // 3 MiB over
    write("voices/gran/Zebra.ogg", "RIFF....WAVEfmt ");                        // not Ogg at all
    const auto said = catalogueVoices();
    EXPECT_EQ(said.at("Apple"), "gran");
    EXPECT_EQ(said.at("Lion"), "ca");   // the pack's language says what it cannot
    EXPECT_EQ(said.at("Tiger"), "ca");
    EXPECT_EQ(said.at("Zebra"), "ca");
    EXPECT_EQ(said.at("Moon"), "ca");   // not in the pack
    EXPECT_EQ(said.at("button"), "");   // effects are shared
    ASSERT_EQ(log.lines.size(), 3u) << ::testing::PrintToString(log.lines);
    auto logged = [&](const std::string& file, const std::string& why) {
        return std::count_if(log.lines.begin(), log.lines.end(), [&](const std::string& l) {
            return l.find(file) != std::string::npos && l.find(why) != std::string::npos;
        });
    };
    EXPECT_EQ(logged("Lion.ogg", "truncated"), 1);
    EXPECT_EQ(logged("Tiger.ogg", "too large"), 1);
    EXPECT_EQ(logged("Zebra.ogg", "not an Ogg file"), 1);
}

TEST_F(VoicePack, PackInAnotherLanguageFallsBackToEnglish) {
    write("voices/gran/pack.json", R"({"name": "Gran", "language": "de"})");
    const std::string lion = clip("it", "Lion");
    write("voices/gran/Lion.ogg", lion.substr(0, lion.size() - 10));
    const auto said = catalogueVoices();
    EXPECT_EQ(said.at("Lion"), "");
    EXPECT_EQ(said.at("Apple"), "");
    EXPECT_EQ(log.lines.size(), 1u);
}

TEST_F(VoicePack, BadPacksAreLeftOutAndNamed) {
    write("voices/gran/pack.json", R"({"name": "Gran"})");
    write("voices/ca/pack.json", R"({"name": "Not Catalan", "language": "ca"})");  // a built-in's id
    write("voices/broken/pack.json", R"({"name": )");
    write("voices/noname/pack.json", R"({"language": "ca"})");
    write("voices/loose/Apple.ogg", clip("it", "Apple"));  // no pack.json: not a pack, not logged
    const auto voices = findVoices(data, user.string(), &log);
    std::vector<std::string> ids;
    for (const VoiceDef& v : voices) ids.push_back(v.id);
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

// The game with two voices: the settings' second page and what a choice does.
class VoicePage : public GameFixture {
public:
    void SetUp() override {
        VoiceDef en = voice("en", "English"), ca = voice("ca", "Català");
        ca.assets = {"Chooseapuzzle2", "Fruit", "Apple"};
        platform.voices = {en, ca};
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

TEST_F(VoicePage, TheStoredVoiceSpeaksAtTheNextLaunch) {
    storage.open("Voice")->set("VoiceName", "ca");
    app = std::make_unique<AppRoot>(env, layout, boards, platform, nullptr);
    clearCalls();
    app->launch();
    EXPECT_EQ(G().sounds.asset("Fruit")->voice(), "ca");
    EXPECT_EQ(sounds().front(), "Chooseapuzzle");  // the intro Catalan lacks is said in English
}

}  // namespace
}  // namespace lp::test
