// Integrity checks of sound, music and font files, made before a decoder sees them.
#pragma once
#include <string>

namespace lp {

// Why a sound (Ogg) or music (MP3) file cannot be played in full: "cannot be read", "not an
// Ogg file", "truncated", "corrupt (page N)", ...; empty when every page (frame) is whole and
// checks out. Both audio platforms check before they load, so a broken file is reported by name.
std::string checkOggFile(const std::string& path);
std::string checkMp3File(const std::string& path);
// How long an Ogg Vorbis file plays, in ms: its last granule position over its sample rate
// (0 when the file cannot be read or is not Ogg Vorbis).
double oggLengthMs(const std::string& path);
// A voice pack's file: no larger than kMaxVoiceFileBytes ("too large (N bytes)"), a whole Ogg
// stream (checkOggFile) that holds Vorbis ("not Ogg Vorbis") and decodes to its end ("damaged
// Vorbis header 3", "damaged audio", ...); empty when it may be played. `lengthMs`, when given,
// gets how long the decoded clip plays (never what its last page claims).
std::string checkVoiceFile(const std::string& path, double* lengthMs = nullptr);
// Why a voice file for `asset` may not be played, as a log line ("voice file missing: FILE",
// "voice file broken: FILE: WHY; another voice says ASSET"); empty when it may. With `check`
// false only its presence is asked (the built-in voices, checked when they are made); with it,
// `lengthMs` gets the decoded clip's length.
std::string voiceFileRefusal(const std::string& file, const std::string& asset, bool check,
                             double* lengthMs = nullptr);
// The file with its size and modification time: a file written again gets another key.
std::string voiceFileKey(const std::string& path);
// The same for a TrueType/OpenType font: its tables inside the file, its whole-file checksum right.
std::string checkFontFile(const std::string& path);

}  // namespace lp
