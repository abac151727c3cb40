// A grown-up's recordings of the spoken names: the microphone (or a WAV file in
// its place), the cleaning every clip of the game gets, and the Ogg Vorbis file
// it is kept in.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace lp {

// No capture device.
std::unique_ptr<Capture> makeNoCapture();
// Every take is the WAV file's sound (PCM 8/16/24/32-bit or float, any rate and channels).
std::unique_ptr<Capture> makeWavCapture(const std::string& file, Log& log);

// Reads a WAV file as mono at kVoiceRate; "" or why not ("not a WAV file", "truncated", ...).
std::string readWav(const std::string& file, std::vector<float>& out);
// The same for the bytes of a WAV file.
std::string parseWav(const uint8_t* bytes, size_t size, std::vector<float>& out);
// The cleaning of a recording: high-pass at 60 Hz; trimmed against the take's own noise floor
// (its first 100 ms or its quietest 200 ms): kept from 50 ms before the first 10 ms 12 dB above
// it to 150 ms after the last; a noise gate at the floor plus 6 dB; loudness brought to -16 dBFS
// RMS under a limiter (peaks at most -1 dBFS), 10 ms fades, 40 ms of silence before and 120 ms
// after. Empty when nothing stood out (nothing 12 dB over the floor, or over -60 dB).
std::vector<float> cleanVoice(const std::vector<float>& in);
// Ogg Vorbis (quality 0.3, mono, kVoiceRate) of `samples`, with the stream serial `serial`:
// the same samples and serial give the same bytes. Empty on failure.
std::vector<uint8_t> encodeVorbis(const std::vector<float>& samples, int serial);

}  // namespace lp
