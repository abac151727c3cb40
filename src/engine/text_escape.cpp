/*
 * Two byte-wise escapers, one for messages and one for percent-encoded names, sharing a two-digit
 * hex writer. Both read bytes as unsigned, so values from 0x80 up compare and index correctly.
 */
#include "engine/text_escape.hpp"

namespace lp {

namespace {

void appendHex(std::string& out, unsigned char c, const char* digits) {
    out += digits[c >> 4];
    out += digits[c & 15];
}

bool asciiAlnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

std::string escapeForMessage(std::string_view text, std::string_view also, size_t max, bool asciiOnly) {
    std::string out;
    size_t n = 0;
    for (unsigned char c : text) {
        // Counts input bytes, not output characters: an escape of four characters uses up one.
        // Text of exactly max bytes gets no dots.
        if (++n > max) {
            out += "...";
            break;
        }
        const bool raw = c >= 0x20 && c != 0x7f && c != '\\' && also.find(static_cast<char>(c)) == std::string_view::npos &&
                         !(asciiOnly && c >= 0x80);
        if (raw) {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            appendHex(out, c, "0123456789abcdef");
        }
    }
    return out;
}

std::string percentEncode(std::string_view text, std::string_view keep) {
    std::string out;
    for (unsigned char c : text) {
        // The percent sign is encoded too unless keep holds it: "a b%" becomes "a%20b%25".
        if (asciiAlnum(c) || keep.find(static_cast<char>(c)) != std::string_view::npos) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            appendHex(out, c, "0123456789ABCDEF");
        }
    }
    return out;
}

}  // namespace lp
