#include "platform/sdl/offscreen_backend.hpp"

#include "platform/common/basics.hpp"
#include "platform/common/file_storage.hpp"
#include "platform/common/media_checks.hpp"
#include "platform/null/null_platform.hpp"
#include "platform/sdl/sdl_internal.hpp"

#include <filesystem>
#include <map>

namespace lp {

namespace {

class SilentSound : public Sound {
public:
    explicit SilentSound(std::string a) : asset_(std::move(a)) {}
    const std::string& asset() const override { return asset_; }
    bool loaded() const override { return false; }
private:
    std::string asset_;
};

// The null audio decodes nothing, so on its own it takes any file that exists; this view
// checks the files as the real audio does, so a headless run reports a truncated or damaged
// sound or music file by name (once) and goes on without it, as the game does.
class CheckedAudio : public Audio {
public:
    CheckedAudio(std::unique_ptr<Audio> inner, std::string dataRoot, Log& log)
        : inner_(std::move(inner)), root_(std::move(dataRoot)), log_(log) {}
    SoundRef sound(const std::string& asset) override {
        auto& s = sounds_[asset];
        if (s) return s;
        s = inner_->sound(asset);
        if (s && s->loaded()) {
            const std::string rel = "content/sounds/" + asset + ".ogg";
            const std::string why = checkOggFile((std::filesystem::path(root_) / rel).string());
            if (!why.empty()) {
                log_.once("sound:" + asset, "sound broken: " + asset + " (" + rel + "): " + why);
                s = std::make_shared<SilentSound>(asset);
            }
        }
        return s;
    }
    // Every voice's file is checked whole here (the real audio checks the built-in ones as it
    // decodes them); a bad one gives null, so another voice says the asset.
    SoundRef voiceSound(const std::string& asset, const std::string& voice, const std::string& file,
                        bool) override {
        return inner_->voiceSound(asset, voice, file, true);
    }
    void checkAhead(const std::vector<std::string>& files) override { inner_->checkAhead(files); }
    void play(const SoundRef& s) override { inner_->play(s); }
    bool loadMusic(const std::string& file) override {
        if (!inner_->loadMusic(file)) return false;
        const std::string why = checkMp3File((std::filesystem::path(root_) / "content" / file).string());
        if (!why.empty()) log_.once("music:" + file, "music broken: content/" + file + ": " + why);
        return why.empty();
    }
    void playMusic(const std::string& file, int loops) override { inner_->playMusic(file, loops); }
    void stopAll() override { inner_->stopAll(); }
    void setVolume(int percent) override { inner_->setVolume(percent); }
private:
    std::unique_ptr<Audio> inner_;
    std::string root_;
    Log& log_;
    std::map<std::string, SoundRef> sounds_;
};

}  // namespace

Backend makeOffscreenBackend(const BackendOptions& o) {
    Backend b;
    b.log = makeStderrLog(o.logFile);
    b.audio = makeNullAudio(o.dataRoot, *b.log);
    if (!o.dataRoot.empty()) b.audio = std::make_unique<CheckedAudio>(std::move(b.audio), o.dataRoot, *b.log);
    b.storage = o.storeDir.empty() ? makeMemoryStorage() : makeFileStorage(o.storeDir, *b.log);
    b.links = makeRecordingLinks();
    b.device = makeNullDevice();
    b.random = makeSeededRandom(o.seed);
    auto masks = std::make_shared<PictureMasks>(o.dataRoot, *b.log);
    b.renderer = makeOffscreenRenderer(o.dataRoot, 1024, 768, *b.log, std::make_shared<RenderSettings>(), masks,
                                        o.outputW, o.outputH);
    b.masks = std::move(masks);
    return b;
}

}  // namespace lp
