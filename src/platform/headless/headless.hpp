// Headless platform: records what is asked of it and plays nothing. The store
// is file-backed (as the real one) when a directory is given, in memory otherwise.
#pragma once
#include "platform/platform.hpp"

namespace lp {

// Audio that plays nothing; sounds "load" when their file exists under DATA/content/sounds.
// With an empty dataRoot every sound counts as loaded.
std::unique_ptr<Audio> makeHeadlessAudio(const std::string& dataRoot, Log& log);
std::unique_ptr<Storage> makeFileStorage(const std::string& dir, Log& log);  // also used by the SDL backend
std::unique_ptr<Storage> makeMemoryStorage();
std::unique_ptr<Links> makeHeadlessLinks();     // a HeadlessLinks
std::unique_ptr<Device> makeHeadlessDevice();   // a HeadlessDevice
std::unique_ptr<Random> makeSeededRandom(uint64_t seed);  // also used by the SDL backend
std::unique_ptr<Log> makeStderrLog(const std::string& file = "");
// Why a sound (Ogg) or music (MP3) file cannot be played in full: "cannot be read", "not an
// Ogg file", "truncated", "corrupt (page N)", ...; empty when every page (frame) is whole and
// checks out. Both audio platforms check before they load, so a broken file is reported by name.
std::string checkOggFile(const std::string& path);
std::string checkMp3File(const std::string& path);
// A voice pack's file: no larger than kMaxVoiceFileBytes ("too large (N bytes)"), a whole Ogg
// stream (checkOggFile) that holds Vorbis ("not Ogg Vorbis"); empty when it may be played.
std::string checkVoiceFile(const std::string& path);
// The file with its size and modification time: a file written again gets another key.
std::string voiceFileKey(const std::string& path);
// The same for a TrueType/OpenType font: its tables inside the file, its whole-file checksum right.
std::string checkFontFile(const std::string& path);
// Everything headless: headless audio, links and device, the file store in o.storeDir (in memory
// when it is empty), the seeded random and an offscreen renderer that draws only for screenshots.
// The renderer is SDL code (SDL's software renderer into a surface, no display needed), so this
// function is defined in the sdl module (sdl/headless_backend.cpp): link lp_platform_sdl to use it.
Backend makeHeadlessBackend(const BackendOptions& o);

// Links that only remember what was handed to them; open() always succeeds.
class HeadlessLinks : public Links {
public:
    bool open(const std::string& url) override { opened_.push_back(url); return true; }
    const std::vector<std::string>& opened() const { return opened_; }
private:
    std::vector<std::string> opened_;
};

// A device that remembers its settings and changes nothing.
class HeadlessDevice : public Device {
public:
    void setIdleMode(IdleMode m) override { idle_ = m; }
    IdleMode idleMode() const { return idle_; }
    void setQuality(Quality q) override { quality_ = q; }
    Quality quality() const override { return quality_; }
private:
    IdleMode idle_ = IdleMode::Normal;
    Quality quality_ = Quality::High;
};

}  // namespace lp
