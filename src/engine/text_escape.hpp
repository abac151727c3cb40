// Text from outside the game made safe to show or to use as a name.
#pragma once
#include <string>
#include <string_view>

namespace lp {

// Text as shown in a message: bytes below 0x20, 0x7f, the backslash and each byte
// of `also` are written as \xNN (so nothing reaches a terminal raw); with
// `asciiOnly`, every byte from 0x80 up too. Cut after `max` bytes, marked "...".
std::string escapeForMessage(std::string_view text, std::string_view also = {}, size_t max = 40,
                             bool asciiOnly = false);

// A path from outside as a message shows it: escaped, cut after 160 bytes.
inline std::string escapePathForMessage(std::string_view path) { return escapeForMessage(path, {}, 160); }

// The text is well-formed UTF-8 (no stray continuation byte, no cut or overlong
// sequence, no surrogate, nothing past U+10FFFF), as JSON text must be.
bool isUtf8(std::string_view text);

// Every byte but ASCII letters, digits and the bytes of `keep` written as %XX
// (upper-case hex), as file names and addresses want them.
std::string percentEncode(std::string_view text, std::string_view keep);

}  // namespace lp
