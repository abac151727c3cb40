/*
 * Gives the game an audio that makes no noise but still reports real lengths, and storage that
 * lives only in memory. A sound request finds the file, measures it and caches the result by asset
 * or by file key; voice files from outside the game first pass through a shared checker, which
 * checkAhead() can set going early. Storage hands out one store per name, so all holders of a name
 * see the same values.
 */
#include "platform/null/null_platform.hpp"
#include "platform/common/clip_checks.hpp"
#include "platform/common/media_checks.hpp"

#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace lp {

namespace {

class NullSound : public Sound {
public:
    // The length is passed in ready-made, so asking a sound for it later reads no file.
    NullSound(std::string asset, bool loaded, double lengthMs, std::string voice = "")
        : asset_(std::move(asset)), voice_(std::move(voice)), loaded_(loaded), lengthMs_(lengthMs) {}
    const std::string& asset() const override { return asset_; }
    bool loaded() const override { return loaded_; }
    double lengthMs() const override { return lengthMs_; }
    const std::string& voice() const override { return voice_; }

private:
    std::string asset_, voice_;
    bool loaded_;
    double lengthMs_;
};

class NullAudio : public Audio {
public:
    NullAudio(std::string dataRoot, Log& log) : root_(std::move(dataRoot)), log_(log) {}

    SoundRef sound(const std::string& asset) override {
        // Binds to the map's own entry; the assignment to s below is what caches the sound.
        auto& s = sounds_[asset];
        if (!s) {
            const std::string rel = "content/sounds/" + asset + ".ogg";
            const bool ok = exists(rel);
            if (!ok) log_.once("sound:" + asset, "sound missing: " + asset + " (" + rel + ")");
            // With an empty root exists() says yes to everything, yet there is no file to measure,
            // so the length stays 0, the value for unknown.
            const double ms = ok && !root_.empty() ? oggLengthMs((fs::path(root_) / rel).string()) : 0;
            s = std::make_shared<NullSound>(asset, ok, ms);
        }
        return s;
    }
    SoundRef voiceSound(const std::string& asset, const std::string& voice, const std::string& file,
                        bool check) override {
        // A file recorded again in this run is a new sound: the key holds its size and time.
        const std::string key = voiceFileKey(file);
        auto it = voiced_.find(key);
        // A hit may be null, meaning this file was refused before, and it is returned as it is so
        // the caller can use another voice.
        if (it != voiced_.end()) return it->second;
        SoundRef s;
        double decodedMs = 0;
        // The two routes differ in where the length comes from: the checker hands it back through
        // decodedMs, while an unchecked file has it read by oggLengthMs below.
        const std::string refused =
            check ? clipChecks_->refusal(file, asset, &decodedMs) : voiceFileRefusal(file, asset, false);
        if (!refused.empty()) {
            // Keyed by path rather than by voiceFileKey, so a file rewritten and refused again
            // adds no second line.
            log_.once("voice:" + file, refused);
        } else {
            s = std::make_shared<NullSound>(asset, true, check ? decodedMs : oggLengthMs(file), voice);
        }
        return voiced_[key] = s;
    }
    // Must use the same checker as voiceSound(), or work begun here could not serve the later
    // request.
    void checkAhead(const std::vector<std::string>& files) override { clipChecks_->ahead(files); }
    void play(const SoundRef&) override {}
    bool loadMusic(const std::string& file) override {
        const bool ok = exists("content/" + file);
        if (!ok) log_.once("music:" + file, "music missing: content/" + file);
        return ok;
    }
    void playMusic(const std::string&, int) override {}
    void stopAll() override {}

private:
    bool exists(const std::string& rel) const {
        if (root_.empty()) return true;
        std::error_code ec;
        return fs::is_regular_file(fs::path(root_) / rel, ec);
    }

    std::string root_;
    Log& log_;
    std::map<std::string, SoundRef> sounds_;
    std::map<std::string, SoundRef> voiced_;  // by voiceFileKey; null: missing or broken
    // Owned by this audio and created with it, so both users can call it without a null test.
    std::unique_ptr<ClipChecks> clipChecks_ = makeClipChecks();
};

class MemoryStore : public KeyValueStore {
public:
    std::optional<std::string> get(const std::string& key) const override {
        // Looks up with find, since operator[] would insert an empty value and make a missing key
        // look set.
        auto it = values_.find(key);
        if (it == values_.end()) return std::nullopt;
        return it->second;
    }
    void set(const std::string& key, const std::string& value) override { values_[key] = value; }
    bool flush() override { return true; }

private:
    std::map<std::string, std::string> values_;
};

class MemoryStorage : public Storage {
public:
    std::shared_ptr<KeyValueStore> open(const std::string& name) override {
        // A new name gets a null entry that the next line fills. The map keeps its own share of
        // each store, so values survive after a caller drops its pointer and opens the name again.
        auto& s = stores_[name];
        if (!s) s = std::make_shared<MemoryStore>();
        return s;
    }

private:
    std::map<std::string, std::shared_ptr<KeyValueStore>> stores_;
};

}  // namespace

std::unique_ptr<Audio> makeNullAudio(const std::string& dataRoot, Log& log) {
    return std::make_unique<NullAudio>(dataRoot, log);
}
std::unique_ptr<Links> makeRecordingLinks() { return std::make_unique<RecordingLinks>(); }
std::unique_ptr<Device> makeNullDevice() { return std::make_unique<NullDevice>(); }
std::unique_ptr<Storage> makeMemoryStorage() { return std::make_unique<MemoryStorage>(); }

}  // namespace lp
