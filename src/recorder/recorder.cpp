/*
 * Runs a recording screen as a small state machine over the spoken assets. show() puts one asset
 * up, a press starts the capture, and either the release or the time limit leads to finishTake(),
 * which cleans, encodes, saves and plays the take. recording_ says whether a capture is under way,
 * while take_ and takeRel_ name the file awaiting a decision. keep() moves that file into the
 * voice pack, again() and skip() delete it, and on success each moves on through show(). serve()
 * must run first, as it ties enter() and leave() to the screen.
 */
#include "recorder/recorder.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "engine/file_access.hpp"
#include "platform/recording.hpp"

namespace fs = std::filesystem;

namespace lp {

namespace {

const char* kHelp = N_("Hold the red button and say the word.");
const char* kNoMicrophone = N_("No microphone here: nothing can be recorded.");
const char* kHoldToRecord = N_("Hold to record");
const char* kNoMicrophoneShort = N_("No microphone");  // under the greyed button
constexpr int kGreyedFrame = 3;  // the record button's look with nothing to record with

// What each spoken asset says in `code` (content/voices/CODE.tsv: ASSET<TAB>words); none for English.
std::map<std::string, std::string> wordsIn(const std::string& dataRoot, const std::string& code) {
    // An unreadable file gives an empty map, and show() then clears the text instead of setting
    // words.
    std::map<std::string, std::string> out;
    if (code == "en") return out;
    const FileBytes f = readFileCapped(dataRoot + "/content/voices/" + code + ".tsv", file_caps::kStore);
    size_t at = 0;
    while (f.ok() && at < f.bytes.size()) {
        size_t end = f.bytes.find('\n', at);
        // A last line without a newline still counts: end becomes the size, and at then passes it
        // and ends the loop.
        if (end == std::string::npos) end = f.bytes.size();
        const std::string line = f.bytes.substr(at, end - at);
        at = end + 1;
        const size_t tab = line.find('\t');
        if (line.empty() || line[0] == '#' || tab == std::string::npos) continue;
        // Only the first tab splits, so "a<TAB>b<TAB>c" maps a to "b<TAB>c"; when an asset is
        // repeated, the later line wins.
        out[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return out;
}

// A stream serial per asset, so recording the same take again gives the same bytes.
int serialOf(const std::string& asset) {
    // 32-bit FNV-1a: the multiplication is meant to wrap, and the final mask drops the top bit so
    // that the int is never negative.
    uint32_t h = 2166136261u;
    for (unsigned char c : asset) h = (h ^ c) * 16777619u;
    return static_cast<int>(h & 0x7fffffff);
}

}  // namespace

void Recorder::serve(ScreenTable& screens) {
    const int p = g_.recorderPosition();
    if (p <= 0) return;
    screens[p].enter = [this] { enter(); };
    screens[p].leave = [this] { leave(); };
}

void Recorder::enter() {
    assets_.clear();
    for (const auto& d : soundAssets())
        if (isSpoken(d.asset)) assets_.push_back(d.asset);
    // The music would be on every take.
    if (g_.platform.audio) g_.platform.audio->stopAll();
    // stopAll() silenced the music too, so the shared flag has to agree with it.
    g_.fields.musicPlaying = false;
    recording_ = false;
    take_.clear();
    words_ = wordsIn(g_.platform.dataRoot, voice_.language().code);
    if (ClipPtr home = g_.named("Home_btn")) home->on("touchTap", "HomeHandler019", [this](Event&) { g_.home(); });
    if (ClipPtr back = g_.named("recordBackBtn"))
        back->on("touchTap", "record_back", [this](Event&) { g_.homeToVoicePage(); });
    if (ClipPtr b = g_.named("recordBtn")) {
        b->on("touchBegin", "record_PressBeginHandler", [this](Event&) { pressBegin(); });
        // Sliding off the button ends the take just as lifting does. One gesture may send several
        // of these events; pressEnd() ignores those that come after recording_ is cleared.
        for (const char* type : {"touchEnd", "touchOut", "touchRollOut"})
            b->on(type, "record_PressEndHandler", [this](Event&) { pressEnd(); });
    }
    if (ClipPtr b = g_.named("keepBtn")) b->on("touchTap", "record_keep", [this](Event&) { keep(); });
    if (ClipPtr b = g_.named("againBtn")) b->on("touchTap", "record_again", [this](Event&) { again(); });
    if (ClipPtr b = g_.named("skipBtn")) b->on("touchTap", "record_skip", [this](Event&) { skip(); });
    show(0);
}

void Recorder::leave() {
    // The samples returned here are discarded: leaving in mid-take saves nothing.
    if (recording_ && g_.platform.capture) g_.platform.capture->stop(kMaxTakeMs);
    recording_ = false;
    dropTake();
}

void Recorder::dropTake() {
    if (take_.empty()) return;
    std::error_code ec;
    // With the error code a failed removal does not throw, and the take is forgotten either way.
    fs::remove(take_, ec);
    take_.clear();
    takeRel_.clear();
}

void Recorder::show(size_t index) {
    // Wraps past the end: with 5 assets, index 5 shows asset 0 again. The empty case is tested
    // first because a modulo by zero is undefined.
    index_ = assets_.empty() ? 0 : index % assets_.size();
    if (ClipPtr p = g_.named("recordPicture")) {
        // Frames count from 1, so the picture's frames must follow the order of assets_: index 0
        // is frame 1.
        p->gotoAndStop(static_cast<int>(index_) + 1);
        // the words to say, in the family's language when it has them
        auto w = assets_.empty() ? words_.end() : words_.find(asset());
        if (w != words_.end())
            p->setText(w->second);
        else
            p->clearText();
    }
    // Forgets the path without touching the file, so callers must have moved or deleted it before
    // coming here.
    take_.clear();  // kept or dropped by now
    for (const char* b : {"keepBtn", "againBtn"})
        if (ClipPtr c = g_.named(b)) c->setVisible(false);
    const bool mic = microphone();
    if (ClipPtr b = g_.named("recordBtn")) b->gotoAndStop(mic ? 1 : kGreyedFrame);
    if (ClipPtr h = g_.named("recordHint")) h->setText(g_.env.tr(mic ? kHoldToRecord : kNoMicrophoneShort));
    status(mic ? kHelp : kNoMicrophone);
}

bool Recorder::microphone() const { return g_.platform.capture && g_.platform.capture->available(); }

void Recorder::status(const std::string& line) {
    if (ClipPtr s = g_.named("recordStatus")) s->setText(g_.env.tr(line));
}

void Recorder::pressBegin() {
    Capture* cap = g_.platform.capture;
    if (!recording_ && !microphone()) status(kNoMicrophone);  // a press says why nothing happens
    // Refusing an empty list here is also what lets finishTake() call asset(), whose at() would
    // throw on one.
    if (recording_ || assets_.empty() || !microphone()) return;
    if (!cap->start()) {
        status(N_("The microphone does not answer: nothing was recorded."));
        return;
    }
    recording_ = true;
    const int take = ++takes_;
    if (ClipPtr b = g_.named("recordBtn")) b->gotoAndStop(2);
    status(N_("Listening... let go to hear it."));
    // At most three seconds: the take ends by itself.
    g_.env.delay(kMaxTakeMs, "record_TakeEnd", [this, take] {
        if (recording_ && takes_ == take) finishTake();
    });
}

void Recorder::pressEnd() {
    if (recording_) finishTake();
}

void Recorder::finishTake() {
    // Cleared before anything else, so a release and the timer cannot both finish the same take.
    recording_ = false;
    if (ClipPtr b = g_.named("recordBtn")) b->gotoAndStop(1);
    const std::vector<float> clip = cleanVoice(g_.platform.capture->stop(kMaxTakeMs));
    // Returning here, or on a failed save below, leaves an earlier undecided take in place, still
    // ready to be kept.
    if (clip.empty()) {
        status(N_("Nothing was heard. Hold the button and speak."));
        return;
    }
    const std::string rel = std::string("voices/.takes/take-") + std::to_string(takes_) + ".ogg";
    const std::string file = (fs::path(g_.platform.userDataDir) / rel).string();
    const std::vector<uint8_t> bytes = encodeVorbis(clip, serialOf(asset()));
    // An empty string means success; an encoder that returned no bytes is turned into a reason, so
    // both failures share one path.
    if (const std::string why = bytes.empty() ? "cannot encode" : writeFileAtomic(g_.platform.userDataDir, rel, bytes);
        !why.empty()) {
        g_.log("recording: " + why);
        status(N_("The recording could not be saved."));
        return;
    }
    // Dropped only once the new file is written. The two names differ by take number, so this
    // cannot delete the new one.
    dropTake();  // a take not kept before this one
    take_ = file;
    takeRel_ = rel;
    for (const char* b : {"keepBtn", "againBtn"})
        if (ClipPtr c = g_.named(b)) c->setVisible(true);
    status(N_("Keep it, or try again."));
    if (g_.platform.audio) g_.play(g_.platform.audio->voiceSound(asset(), kPack, file, true));
}

void Recorder::keep() {
    if (take_.empty()) return;
    // Written below the data folder by the writer that follows no link there.
    const std::string& root = g_.platform.userDataDir;
    const std::string packRel = std::string("voices/") + kPack;
    const fs::path pack = fs::path(root) / packRel;
    std::error_code ec;
    // The pack falls back to the language spoken now for the names it lacks.
    std::vector<VoiceDef>& voices = g_.platform.voices;
    const VoiceDef* now = voiceById(voices, voice_.current());
    // Copied out, because the push_back below may reallocate the vector and leave `now` dangling.
    std::string language = now ? now->language : "en";
    if (language.empty()) language = "en";
    std::string why;
    // Written only when absent, so an existing pack keeps its own name and language. With the
    // error code, a failed check reads as absent instead of throwing.
    if (!fs::is_regular_file(pack / "pack.json", ec)) {
        const std::string json = nlohmann::json{{"name", "Our voices"}, {"language", language}}.dump() + "\n";
        why = writeFileAtomic(root, packRel + "/pack.json", json);
    }
    // Tried only when the pack's description is in place. On failure take_ stays set, so Keep can
    // be pressed again.
    if (why.empty()) why = moveFileWithin(root, takeRel_, packRel + "/" + asset() + ".ogg");  // written whole and synced
    if (!why.empty()) {
        g_.log("recording: " + why);
        status(N_("The recording could not be saved."));
        return;
    }
    // The running game's list of voices must learn of the pack and the new asset too; the pack is
    // added once, at the first take kept.
    auto it = std::find_if(voices.begin(), voices.end(), [](const VoiceDef& v) { return v.id == kPack; });
    if (it == voices.end()) {
        VoiceDef v;
        v.id = kPack;
        v.name = "Our voices";
        v.language = language;
        v.folder = pack.string();
        v.pack = true;
        voices.push_back(v);
        it = voices.end() - 1;
    }
    it->assets.insert(asset());
    g_.record("recorded", {{"asset", asset()}, {"voice", kPack}});
    voice_.choose(kPack);  // the family's voice speaks from now on
    g_.play(g_.sounds.field("buttonSound"));
    show(index_ + 1);
}

void Recorder::again() {
    if (take_.empty()) return;
    dropTake();
    g_.play(g_.sounds.field("buttonSound"));
    show(index_);
}

void Recorder::skip() {
    // A running capture has to end first, or its take would be saved under the next asset's name.
    if (recording_) return;
    dropTake();
    g_.play(g_.sounds.field("buttonSound"));
    show(index_ + 1);
}

}  // namespace lp
