/*
 * Settles which voice speaks, then turns its id into the ordered list of voices that the sound
 * catalogue tries for each spoken asset. The id in current_ links the two steps, so load() has to
 * run before createCatalogue() for a stored or configured choice to count. choose() sets current_
 * directly and refills the catalogue before it writes the store.
 */
#include "app/settings/voice_store.hpp"

#include <algorithm>
#include <cctype>

namespace lp {

namespace {
const char* kStore = "Voice";
const char* kKey = "VoiceName";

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

const VoiceDef* findVoice(const std::vector<VoiceDef>& voices, const std::string& name) {
    if (name.empty()) return nullptr;
    const std::string want = lower(name);
    // Ids are searched through the whole list before names, so an id wins over an equal name on an
    // earlier voice.
    for (const VoiceDef& v : voices)
        if (lower(v.id) == want) return &v;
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

// An unknown id or "en" gives an empty chain, which leaves every asset to the built-in sound. The
// pointers refer into `voices`, which must outlive them unchanged.
std::vector<const VoiceDef*> voiceChain(const std::vector<VoiceDef>& voices, const std::string& id) {
    std::vector<const VoiceDef*> chain;
    auto byId = [&](const std::string& want) -> const VoiceDef* {
        for (const VoiceDef& v : voices)
            if (v.id == want) return &v;
        return nullptr;
    };
    const VoiceDef* v = byId(id);
    if (!v || v->id == "en") return chain;
    chain.push_back(v);
    // A pack whose language is "ca" gives the pack, then the built-in "ca" voice.
    if (v->pack && v->language != "en")
        if (const VoiceDef* lang = byId(v->language); lang && !lang->pack) chain.push_back(lang);
    return chain;
}

void VoiceStore::load() {
    if (loaded_) return;
    loaded_ = true;
    store_ = g_.platform.storage ? g_.platform.storage->open(kStore) : nullptr;
    std::vector<std::string> skipped;
    current_ = resolveVoice(g_.platform.voices, g_.platform.voicePrefs, store_ ? store_->get(kKey) : std::nullopt,
                            &skipped);
    for (const std::string& name : skipped) g_.log("voice " + name + ": no such voice here");
}

void VoiceStore::createCatalogue() {
    if (g_.platform.audio) g_.sounds.create(*g_.platform.audio, voiceChain(g_.platform.voices, current_));
}

void VoiceStore::choose(const std::string& id) {
    current_ = id;
    createCatalogue();
    // Reached with no store when the choice comes before load() or an earlier open gave null.
    if (!store_ && g_.platform.storage) store_ = g_.platform.storage->open(kStore);
    if (store_) {
        store_->set(kKey, id);
        store_->flush();
    }
}

}  // namespace lp
