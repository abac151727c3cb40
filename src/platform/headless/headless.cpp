/*
 * Stands in for the sound, randomness and log of a run without a device. Sound requests are
 * answered from the disk: a file is looked up, a failure is logged once under a key naming it, and
 * the resulting object is kept in a map for later calls. Playing and stopping do nothing. The
 * factories at the end are the only way in, as the classes they build are local to this file,
 * apart from the links and the device.
 */
#include "platform/headless/headless.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>

namespace fs = std::filesystem;

namespace lp {

namespace {

// Carries only the answers settled at construction. It does not override lengthMs(), so its length
// reads as 0, meaning unknown.
class HeadlessSound : public Sound {
public:
    HeadlessSound(std::string asset, bool loaded, std::string voice = "")
        : asset_(std::move(asset)), voice_(std::move(voice)), loaded_(loaded) {}
    const std::string& asset() const override { return asset_; }
    bool loaded() const override { return loaded_; }
    const std::string& voice() const override { return voice_; }

private:
    std::string asset_, voice_;
    bool loaded_;
};

class HeadlessAudio : public Audio {
public:
    // The log is held by reference and must outlive the audio.
    HeadlessAudio(std::string dataRoot, Log& log) : root_(std::move(dataRoot)), log_(log) {}

    SoundRef sound(const std::string& asset) override {
        // The reference is into the map, so assigning to s below also stores the sound. A slot
        // just created holds null, which is what marks an asset as not yet looked up.
        auto& s = sounds_[asset];
        if (!s) {
            const std::string rel = "content/sounds/" + asset + ".ogg";
            const bool ok = exists(rel);
            if (!ok) log_.once("sound:" + asset, "sound missing: " + asset + " (" + rel + ")");
            s = std::make_shared<HeadlessSound>(asset, ok);
        }
        return s;
    }
    SoundRef voiceSound(const std::string& asset, const std::string& voice, const std::string& file,
                        bool check) override {
        // A file recorded again in this run is a new sound: the key holds its size and time.
        const std::string key = voiceFileKey(file);
        auto it = voiced_.find(key);
        // The iterator is tested, not the pointer, because null is a valid stored answer: a
        // refused file is neither checked nor logged again while its key stays the same.
        if (it != voiced_.end()) return it->second;
        SoundRef s;
        std::error_code ec;
        if (!fs::is_regular_file(file, ec)) {
            log_.once("voice:" + file, "voice file missing: " + file);
        } else if (const std::string why = check ? checkVoiceFile(file) : ""; !why.empty()) {
            log_.once("voice:" + file, "voice file broken: " + file + ": " + why + "; another voice says " + asset);
        } else {
            // Without `check`, being a regular file is enough to get here; the contents are not
            // examined.
            s = std::make_shared<HeadlessSound>(asset, true, voice);
        }
        // Stores refusals too, so the caller gets the same null for this key next time.
        return voiced_[key] = s;
    }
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
        // The error_code overload reports a failed lookup as false instead of throwing.
        std::error_code ec;
        return fs::is_regular_file(fs::path(root_) / rel, ec);
    }

    std::string root_;
    Log& log_;
    std::map<std::string, SoundRef> sounds_;
    std::map<std::string, SoundRef> voiced_;  // by voiceFileKey; null: missing or broken
};

class SeededRandom : public Random {
public:
    explicit SeededRandom(uint64_t seed) : gen_(seed) {}
    // The top 53 bits make a double in [0, 1) exactly; 1.0 is never returned.
    double next() override { return static_cast<double>(gen_() >> 11) * 0x1.0p-53; }

private:
    // The standard fixes this engine's sequence, so one seed gives the same numbers on every
    // platform. The largest result of next() is (2^53 - 1) / 2^53, just under 1.
    std::mt19937_64 gen_;
};

class StderrLog : public Log {
public:
    explicit StderrLog(const std::string& file) {
        // Appends, so lines from earlier runs stay. A failed open sets the stream's fail state,
        // and line() then writes to stderr alone.
        if (!file.empty()) out_.open(file, std::ios::app);
    }
    void line(const std::string& text) override {
        std::cerr << text << '\n';
        // endl flushes after each line, so what was logged is already handed to the system if the
        // program dies.
        if (out_) out_ << text << std::endl;
    }

private:
    std::ofstream out_;
};

}  // namespace

std::unique_ptr<Audio> makeHeadlessAudio(const std::string& dataRoot, Log& log) {
    return std::make_unique<HeadlessAudio>(dataRoot, log);
}
std::unique_ptr<Links> makeHeadlessLinks() { return std::make_unique<HeadlessLinks>(); }
std::unique_ptr<Device> makeHeadlessDevice() { return std::make_unique<HeadlessDevice>(); }
std::unique_ptr<Random> makeSeededRandom(uint64_t seed) { return std::make_unique<SeededRandom>(seed); }
std::unique_ptr<Log> makeStderrLog(const std::string& file) { return std::make_unique<StderrLog>(file); }

}  // namespace lp
