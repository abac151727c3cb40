/*
 * Reads a binary message catalogue into a map from English text to translation, and fills the
 * placeholders of a text. Parsing checks the header, then that both tables lie inside the bytes,
 * then walks the entries; a failure at any step gives null and a reason, never a half-read
 * catalogue.
 */
#include "engine/translation.hpp"

#include <cstdint>

namespace lp {

namespace {
constexpr uint32_t kMagic = 0x950412de;

// The caller must have checked that four bytes stand at `at`. Building the value bytewise avoids
// alignment and host byte order.
uint32_t word(std::string_view b, size_t at, bool swap) {
    const auto* p = reinterpret_cast<const unsigned char*>(b.data() + at);
    return swap ? (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3])
                : (uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
}
}  // namespace

std::shared_ptr<const Translation> Translation::parse(std::string_view b, std::string& reason) {
    if (b.size() < 20) {
        reason = "too short for a message catalogue";
        return nullptr;
    }
    bool swap = false;
    if (word(b, 0, false) != kMagic) {
        if (word(b, 0, true) != kMagic) {
            reason = "not a message catalogue (magic number)";
            return nullptr;
        }
        swap = true;
    }
    if (word(b, 4, swap) >> 16 != 0) {
        reason = "a message catalogue of an unknown revision";
        return nullptr;
    }
    // Held in 64 bits so the sums below cannot wrap: a count of 0x20000000 times 8 would be 0 in
    // 32 bits.
    const uint64_t n = word(b, 8, swap), orig = word(b, 12, swap), trans = word(b, 16, swap);
    if (orig + n * 8 > b.size() || trans + n * 8 > b.size()) {
        reason = "its tables reach past its end";
        return nullptr;
    }
    auto text = [&](uint64_t table, uint64_t i, std::string_view& out) {
        const uint64_t len = word(b, table + i * 8, swap), at = word(b, table + i * 8 + 4, swap);
        if (at + len > b.size()) return false;
        out = b.substr(at, len);
        return true;
    };
    auto t = std::make_shared<Translation>();
    for (uint64_t i = 0; i < n; ++i) {
        std::string_view en, tr;
        if (!text(orig, i, en) || !text(trans, i, tr)) {
            reason = "a text reaches past its end";
            return nullptr;
        }
        if (en.empty() || en.find('\x04') != std::string_view::npos) continue;  // header, context
        en = en.substr(0, en.find('\0'));  // plural forms: the singular's
        tr = tr.substr(0, tr.find('\0'));
        // An untranslated entry is left out, so its lookup falls back to the English; of duplicate
        // keys the first stays.
        if (!tr.empty()) t->map_.emplace(en, tr);
    }
    return t;
}

// The result points into the map or at the caller's own text, and must not outlive whichever it
// is.
std::string_view Translation::find(std::string_view english) const {
    auto it = map_.find(std::string(english));
    return it == map_.end() ? english : std::string_view(it->second);
}

std::string fillIn(std::string_view format, std::initializer_list<std::string_view> args) {
    std::string out;
    auto next = args.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == 's') {
                // With no argument left the marker vanishes: "%s-%s" with just "a" gives "a-".
                if (next != args.end()) out += *next++;
                ++i;
                continue;
            }
            if (format[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}

}  // namespace lp
