// The voice packs' clips, checked whole (checkVoiceFile: pages, Vorbis, decoded to the end) on
// worker threads: ahead of time for every pack found, and for a file nobody asked ahead for, when
// it is first wanted. A clip is never played before its check is over.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/common/background.hpp"

namespace lp {

class ClipChecks {
public:
    // The checks run on `bg` (a pool, or the cooperative kind that runs them when waited for).
    explicit ClipChecks(std::unique_ptr<Background> bg);
    ~ClipChecks();
    // Starts the check of each file that has none started for it as it stands now.
    void ahead(const std::vector<std::string>& files);
    // voiceFileRefusal(file, asset, true)'s answer, from the file's check (waited for, or started
    // and waited for); `lengthMs` gets the decoded clip's length when it may be played.
    std::string refusal(const std::string& file, const std::string& asset, double* lengthMs);

private:
    struct Result {
        uint64_t ticket = 0;
        std::string why;   // checkVoiceFile's reason, empty when good
        double ms = 0;
    };
    std::shared_ptr<Result> start(const std::string& file);  // with m_ held
    std::mutex m_;
    std::map<std::string, std::shared_ptr<Result>> byKey_;  // by voiceFileKey
    std::unique_ptr<Background> bg_;
};

// Two workers (fewer on a machine with fewer cores; none in a build without threads).
std::unique_ptr<ClipChecks> makeClipChecks();

}  // namespace lp
