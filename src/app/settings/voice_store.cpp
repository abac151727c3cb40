#include "app/settings/voice_store.hpp"
#include "engine/text_escape.hpp"

#include <algorithm>
#include <cctype>

namespace lp {

namespace {
std::string lower(std::string s) {
    // tolower is undefined for negative values other than EOF, which UTF-8 bytes such as those of
    // "à" become where char is signed.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
}  // namespace

std::string localeLanguage(const std::string& locale) {
    const std::string lang = lower(locale.substr(0, locale.find_first_of("_.@")));
    return lang == "c" || lang == "posix" ? "" : lang;
}

const VoiceDef* voiceById(const std::vector<VoiceDef>& voices, const std::string& id) {
    for (const VoiceDef& v : voices)
        if (v.id == id) return &v;
    return nullptr;
}

const VoiceDef* findVoice(const std::vector<VoiceDef>& voices, const std::string& name) {
    if (name.empty()) return nullptr;
    // Ids are exact: a pack "CA" and the built-in "ca" are two voices.
    if (const VoiceDef* v = voiceById(voices, name)) return v;
    const std::string want = lower(name);
    for (const VoiceDef& v : voices)
        if (lower(v.name) == want) return &v;
    return nullptr;
}

std::string resolveVoice(const std::vector<VoiceDef>& voices, const VoicePrefs& prefs,
                         const std::optional<std::string>& stored, std::vector<std::string>* skipped) {
    for (const std::string& name : {prefs.option, stored.value_or(""), prefs.configured}) {
        if (name.empty()) continue;
        if (const VoiceDef* v = findVoice(voices, name)) return v->id;
        if (skipped) skipped->push_back(name);
    }
    // The system's language counts only for a built-in voice: a pack is chosen by name.
    const std::string lang = localeLanguage(prefs.locale);
    for (const VoiceDef& v : voices)
        if (!v.pack && !lang.empty() && v.id == lang) return v.id;
    return "en";
}

std::vector<const VoiceDef*> voiceChain(const std::vector<VoiceDef>& voices, const std::string& id) {
    std::vector<const VoiceDef*> chain;
    auto byId = [&](const std::string& want) { return voiceById(voices, want); };
    const VoiceDef* v = byId(id);
    if (!v || v->id == "en") return chain;
    chain.push_back(v);
    if (v->pack && v->language != "en")
        if (const VoiceDef* lang = byId(v->language); lang && !lang->pack) chain.push_back(lang);
    return chain;
}

namespace {
// Whatever the store holds is resolved with --voice, the settings file and the locale;
// a choice is written as soon as it is made.
ChoiceRule<std::string> voiceRule(const GameContext& g) {
    ChoiceRule<std::string> rule{"Voice", "VoiceName", {}, [](const std::string& id) { return id; }, {}};
    rule.resolve = [&g](const std::optional<std::string>& stored) {
        std::vector<std::string> skipped;
        std::string id = resolveVoice(g.platform.voices, g.platform.voicePrefs, stored, &skipped);
        for (const std::string& name : skipped) g.log("voice " + escapeForMessage(name) + ": no such voice here");
        return id;
    };
    rule.writes = Writes::WhenChosen;
    return rule;
}
}  // namespace

VoiceStore::VoiceStore(GameContext& g) : g_(g), choice_(g, voiceRule(g), current_) {}

namespace {
constexpr const char* kVoiceWait = "voice";
}  // namespace

void VoiceStore::load() {
    if (loaded_) return;
    loaded_ = true;
    choice_.load();
    applyLanguage(voiceSource(g_.platform.voices, g_.platform.voicePrefs, choice_.storedText()));
    // The voice in use came without its files (the page did not know it): English speaks
    // until they are fetched.
    if (const VoiceDef* v = voiceById(g_.platform.voices, current_))
        if (const std::string package = voicePackage(*v); !g_.atHand({package}))
            g_.whenReady({package}, kVoiceWait, [this] { refreshCatalogue(); });
    // Every pack's clips are checked on a worker from now on, before any of them is played.
    std::vector<std::string> clips;
    for (const VoiceDef& v : g_.platform.voices)
        if (v.pack)
            for (const std::string& asset : v.assets) clips.push_back(v.folder + "/" + asset + ".ogg");
    if (g_.platform.audio && !clips.empty()) g_.platform.audio->checkAhead(clips);
}

// The screens' texts follow the voice: its language's catalogue, else English.
void VoiceStore::applyLanguage(const std::string& from) {
    std::shared_ptr<const Translation> t;
    language_ = screenLanguage(g_.platform.voices, current_, from, [&](const std::string& code) {
        std::string why;
        t = loadTranslation(g_.platform.dataRoot, code, why);
        if (!t && !why.empty() && !g_.platform.dataRoot.empty())
            g_.log(escapePathForMessage(catalogueFile(g_.platform.dataRoot, code)) + ": " + why);
        return t != nullptr;
    });
    g_.env.setTranslation(language_.code == "en" ? nullptr : t);
}

void VoiceStore::createCatalogue() {
    if (g_.platform.packages) arrivals_ = g_.platform.packages->arrivals();
    if (g_.platform.audio) g_.sounds.create(*g_.platform.audio, voiceChain(g_.platform.voices, current_));
}

bool VoiceStore::listAgain() {
    if (!g_.platform.packages || g_.platform.packages->arrivals() == arrivals_) return false;
    for (VoiceDef& v : g_.platform.voices)
        if (const std::string package = voicePackage(v); !package.empty() && g_.platform.packages->ready(package))
            listVoiceFiles(v);
    return true;
}

void VoiceStore::refreshCatalogue() {
    if (listAgain()) createCatalogue();
}

void VoiceStore::choose(const std::string& id, std::function<void()> chosen) {
    const VoiceDef* v = voiceById(g_.platform.voices, id);
    const std::string package = v ? voicePackage(*v) : std::string();
    const bool atHand = g_.atHand({package});
    g_.whenReady({package}, kVoiceWait, [this, id, atHand, chosen = std::move(chosen)] {
        listAgain();
        choice_.choose(id);
        applyLanguage("the settings panel");
        createCatalogue();
        choice_.save();
        if (!atHand && chosen) chosen();
    });
}

}  // namespace lp
