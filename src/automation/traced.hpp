// Traced views of the platform: each call records its trace record, then
// forwards to the real piece.
#pragma once
#include <map>
#include <memory>
#include <string>

#include "automation/trace.hpp"
#include "platform/platform.hpp"

namespace lp {

class TracedAudio : public Audio {
public:
    TracedAudio(Audio& inner, Trace& trace) : inner_(inner), trace_(trace) {}
    SoundRef sound(const std::string& asset) override { return inner_.sound(asset); }
    SoundRef effect(const std::string& asset) override { return inner_.effect(asset); }
    SoundRef voiceSound(const std::string& asset, const std::string& voice, const std::string& file,
                        bool check) override {
        return inner_.voiceSound(asset, voice, file, check);
    }
    void checkAhead(const std::vector<std::string>& files) override { inner_.checkAhead(files); }
    // Recorded even when the sound could not be loaded; "voice" names the voice of a file
    // that is not the built-in English one.
    void play(const SoundRef& s) override;
    bool loadMusic(const std::string& file) override { return inner_.loadMusic(file); }
    void playMusic(const std::string& file, int loops) override;
    void stopAll() override;
    void setVolume(int percent) override;
private:
    Audio& inner_;
    Trace& trace_;
};

class TracedStorage : public Storage {
public:
    TracedStorage(Storage& inner, Trace& trace) : inner_(inner), trace_(trace) {}
    // One traced store per name, as the inner storage keeps one store per name.
    std::shared_ptr<KeyValueStore> open(const std::string& name) override;
private:
    Storage& inner_;
    Trace& trace_;
    std::map<std::string, std::shared_ptr<KeyValueStore>> open_;
};

class TracedLinks : public Links {
public:
    TracedLinks(Links& inner, Trace& trace, Log* log) : inner_(inner), trace_(trace), log_(log) {}
    bool open(const std::string& url) override;
private:
    Links& inner_;
    Trace& trace_;
    Log* log_;
};

class TracedDevice : public Device {
public:
    TracedDevice(Device& inner, Trace& trace) : inner_(inner), trace_(trace) {}
    void setIdleMode(IdleMode m) override;
    void setQuality(Quality q) override;
    Quality quality() const override { return inner_.quality(); }
private:
    Device& inner_;
    Trace& trace_;
};

}  // namespace lp
