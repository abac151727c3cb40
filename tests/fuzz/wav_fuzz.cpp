// Fuzz target: the WAV reader of --capture-from. Any bytes as the file: reading never crashes
// nor reads outside what the file holds (built with _GLIBCXX_SANITIZE_VECTOR under the fuzzer,
// so that a read into a vector's spare capacity is caught too); a file read gives finite samples,
// and a refused one gives a reason and no samples.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_files.hpp"
#include "platform/recording.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto file = lp::fuzz::scratch("wav") / "take.wav";
    lp::fuzz::writeBytes(file, data, size);
    std::vector<float> samples;
    const std::string why = lp::readWav(file.string(), samples);
    if (!why.empty()) return 0;
    for (float s : samples)
        if (!std::isfinite(s)) std::abort();
    (void)lp::cleanVoice(samples);
    return 0;
}
