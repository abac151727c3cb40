/*
 * Rewrites bytes as hex escapes, for messages and for percent-encoding, and checks whether a text
 * is well-formed UTF-8. The two encoders walk their input byte by byte and share one hex writer,
 * each passing its own digit case; neither decodes characters. The UTF-8 check stands apart and
 * changes nothing.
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
        // The limit counts input bytes, not output: with a max of 40, a 41st byte brings the dots,
        // yet 40 escaped bytes still give 160 characters.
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
        if (asciiAlnum(c) || keep.find(static_cast<char>(c)) != std::string_view::npos) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            appendHex(out, c, "0123456789ABCDEF");
        }
    }
    return out;
}

bool isUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        size_t n;
        char32_t c;
        if (b < 0x80) { ++i; continue; }
        // 0xc0 and 0xc1 could only start overlong forms, and 0xf5 and up would pass U+10FFFF, so
        // none of them may lead.
        if (b >= 0xc2 && b <= 0xdf) { n = 1; c = b & 0x1f; }
        else if (b >= 0xe0 && b <= 0xef) { n = 2; c = b & 0x0f; }
        else if (b >= 0xf0 && b <= 0xf4) { n = 3; c = b & 0x07; }
        else return false;
        if (text.size() - i <= n) return false;
        for (size_t k = 1; k <= n; ++k) {
            const auto t = static_cast<unsigned char>(text[i + k]);
            if ((t & 0xc0) != 0x80) return false;
            // Each continuation byte adds six bits: for e2 82 ac, c goes 0x2, 0x82, 0x20ac.
            c = (c << 6) | (t & 0x3f);
        }
        if ((n == 2 && c < 0x800) || (n == 3 && c < 0x10000) || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
            return false;
        i += n + 1;
    }
    return true;
}

}  // namespace lp
