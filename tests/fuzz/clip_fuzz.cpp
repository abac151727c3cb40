// Fuzz target: the checks of a sound file and of a voice pack's clip. Any bytes as an .ogg:
// the checks never crash; a clip they let through has whole pages, decodes to its end and
// plays for a finite, positive time no longer than its samples allow.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "fuzz_files.hpp"
#include "platform/common/media_checks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto file = (lp::fuzz::scratch("clip") / "Apple.ogg").string();
    lp::fuzz::writeBytes(file, data, size);
    const std::string pages = lp::checkOggFile(file);
    (void)lp::oggLengthMs(file);
    double ms = -1;
    const std::string why = lp::checkVoiceFile(file, &ms);
    if (!why.empty()) return 0;
    if (!pages.empty()) std::abort();                     // a clip let through has whole pages
    if (!(ms > 0) || !std::isfinite(ms)) std::abort();
    // Vorbis gives at most 8192 samples a packet, a packet takes at least a byte, 8000 Hz at least.
    if (ms > static_cast<double>(size) * 8192 * 1000.0 / 8000) std::abort();
    if (!lp::voiceFileRefusal(file, "Apple", true).empty()) std::abort();
    return 0;
}
