// Null implementations of the platform: they record what is asked of them and play
// nothing. The file store, the seeded random, the log and the media checks that the
// real game uses too are in platform/common.
#pragma once
#include "platform/platform.hpp"

namespace lp {

// Audio that plays nothing; sounds "load" when their file exists under DATA/content/sounds.
// With an empty dataRoot every sound counts as loaded.
std::unique_ptr<Audio> makeNullAudio(const std::string& dataRoot, Log& log);
std::unique_ptr<Storage> makeMemoryStorage();  // stores kept in memory; flush() always succeeds
std::unique_ptr<Links> makeRecordingLinks();   // a RecordingLinks
std::unique_ptr<Device> makeNullDevice();      // a NullDevice

// Links that only remember what was handed to them; open() always succeeds.
class RecordingLinks : public Links {
public:
    bool open(const std::string& url) override { opened_.push_back(url); return true; }
    const std::vector<std::string>& opened() const { return opened_; }
private:
    std::vector<std::string> opened_;
};

// A device that remembers its quality and changes nothing.
class NullDevice : public Device {
public:
    void setIdleMode(IdleMode) override {}
    void setQuality(Quality q) override { quality_ = q; }
    Quality quality() const override { return quality_; }
private:
    Quality quality_ = Quality::High;
};

}  // namespace lp
