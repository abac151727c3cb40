/*
 * Checks each clip once through bg_ and keeps the answer under the file's key. ahead() only starts
 * checks; refusal() starts one if needed, waits for its ticket and only then reads what the work
 * wrote.
 */
#include "platform/common/clip_checks.hpp"

#include <filesystem>

#include "platform/common/media_checks.hpp"

namespace lp {

ClipChecks::ClipChecks(std::unique_ptr<Background> bg) : bg_(std::move(bg)) {}

ClipChecks::~ClipChecks() {
    std::lock_guard<std::mutex> l(m_);
    for (auto& [key, r] : byKey_) bg_->wait(r->ticket);  // no worker outlives what it writes into
}

std::shared_ptr<ClipChecks::Result> ClipChecks::start(const std::string& file) {
    // A new key gets a null entry here, filled below. A rewritten file has another key, so it is
    // checked again.
    auto& r = byKey_[voiceFileKey(file)];
    if (r) return r;
    r = std::make_shared<Result>();
    // The work writes only into its own result; wait() returns once it is over.
    r->ticket = bg_->post([file, out = r.get()] { out->why = checkVoiceFile(file, &out->ms); });
    return r;
}

void ClipChecks::ahead(const std::vector<std::string>& files) {
    std::lock_guard<std::mutex> l(m_);
    for (const std::string& f : files) start(f);
    bg_->collect();
}

std::string ClipChecks::refusal(const std::string& file, const std::string& asset, double* lengthMs) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return "voice file missing: " + file;
    std::shared_ptr<Result> r;
    {
        std::lock_guard<std::mutex> l(m_);
        r = start(file);
    }
    // Waited for with m_ released, so a long decode does not hold up another thread's ahead().
    bg_->wait(r->ticket);
    bg_->collect();
    if (!r->why.empty()) return "voice file broken: " + file + ": " + r->why + "; another voice says " + asset;
    if (lengthMs) *lengthMs = r->ms;
    return "";
}

std::unique_ptr<ClipChecks> makeClipChecks() { return std::make_unique<ClipChecks>(makeBackground(2)); }

}  // namespace lp
