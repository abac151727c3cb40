/*
 * Turns the text of content files into JSON values and words what goes wrong as file, field path
 * and message. A document is first read under a size cap, then parsed; both steps put their own
 * error into the context's list and return false. The converters for whole numbers and colours
 * report nothing: on bad input they return false and leave the output as it was, and the getters
 * of Fields add the error with its key.
 */
#include "engine/content_fields.hpp"

#include <cmath>
#include <sstream>
#include <vector>

#include "engine/file_access.hpp"

namespace lp::content {

bool wholeNumber(const json& v, long long& out) {
    if (v.is_number_integer()) {
        out = v.get<long long>();
        return true;
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // Takes 3.0 as 3 but refuses 3.5. Below 1e15 a double holds whole numbers exactly, and the
        // cast cannot overflow.
        if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 1e15) {
            out = static_cast<long long>(d);
            return true;
        }
    }
    return false;
}

bool parseColour(const json& v, uint32_t& out) {
    if (!v.is_string()) return false;
    const std::string s = v.get<std::string>();
    if (s.size() != 7 || s[0] != '#') return false;
    uint32_t c = 0;
    for (size_t i = 1; i < 7; ++i) {
        const char ch = s[i];
        int d;
        if (ch >= '0' && ch <= '9') d = ch - '0';
        else if (ch >= 'a' && ch <= 'f') d = ch - 'a' + 10;
        else if (ch >= 'A' && ch <= 'F') d = ch - 'A' + 10;
        else return false;
        // Earlier digits move up four bits: in "#ff8000", "ff" gives 255 and the 8 then makes 255
        // * 16 + 8 = 4088.
        c = c * 16 + static_cast<uint32_t>(d);
    }
    out = c;
    return true;
}

std::string rangeText(double lo, double hi) {
    std::ostringstream o;
    o << lo << " to " << hi;
    return o.str();
}

void addImage(std::vector<std::string>& images, const std::string& key) {
    for (const std::string& k : images)
        if (k == key) return;
    images.push_back(key);
}

namespace {

std::string withoutPrefix(std::string msg) {
    const size_t close = msg.find("] ");
    // The prefix must open the message; otherwise a "] " inside quoted content could be cut at.
    if (msg.rfind("[json.exception", 0) == 0 && close != std::string::npos) msg = msg.substr(close + 2);
    return msg;
}

// Where a parse stopped, as a field path ("instances[3].x"): the parse is run again
// with a callback that follows the keys and indices.
std::string pathOfFailure(const std::string& text) {
    struct Level {
        bool array;
        std::string key;
        size_t n = 0;  // an array's entries so far
    };
    std::vector<Level> at;
    auto entryDone = [&] {
        if (!at.empty() && at.back().array) ++at.back().n;
    };
    const json::parser_callback_t follow = [&](int, json::parse_event_t ev, json& parsed) {
        switch (ev) {
        case json::parse_event_t::object_start: at.push_back({false, "", 0}); break;
        case json::parse_event_t::array_start: at.push_back({true, "", 0}); break;
        case json::parse_event_t::key:
            if (!at.empty() && parsed.is_string()) at.back().key = parsed.get<std::string>();
            break;
        case json::parse_event_t::object_end:
        case json::parse_event_t::array_end:
            // The closed level goes first, so that the count is added to the array around it, not
            // to the one just closed.
            if (!at.empty()) at.pop_back();
            entryDone();
            break;
        case json::parse_event_t::value: entryDone(); break;
        }
        return true;
    };
    // The parse is expected to throw again; `at` then still holds the levels open at that point.
    try {
        const json ignored = json::parse(text, follow, true, /*ignore_comments=*/true);
    } catch (const json::exception&) {
    }
    std::string path;
    // Three finished entries under "instances" leave n at 3, so a failure at key "x" of the next
    // one reads "instances[3].x".
    for (const Level& l : at) path = l.array ? index(path, l.n) : join(path, l.key);
    return path;
}

}  // namespace

bool parseJson(const Ctx& ctx, const std::string& text, json& out) {
    try {
        out = json::parse(text, nullptr, true, /*ignore_comments=*/true);
        return true;
    } catch (const json::parse_error& e) {
        ctx.err("", "bad JSON: " + withoutPrefix(e.what()));
    } catch (const json::out_of_range& e) {
        // A number no double holds ("1e400"): the parser names the token, not the field.
        const std::string msg = e.what();
        const size_t q0 = msg.find('\''), q1 = msg.rfind('\'');
        const std::string token = q0 != std::string::npos && q1 > q0 ? " (" + msg.substr(q0 + 1, q1 - q0 - 1) + ")" : "";
        // The slower second parse, with its callback, is run just for this error.
        ctx.err(pathOfFailure(text), "number out of range" + token);
    } catch (const json::exception& e) {
        ctx.err("", "bad JSON: " + withoutPrefix(e.what()));
    }
    return false;
}

bool readFile(const Ctx& ctx, const std::string& path, std::string& out) {
    FileBytes f = readFileCapped(path, kMaxContentFileBytes);
    if (f.tooLarge) return ctx.err("", "larger than 16 MiB, not read"), false;
    if (!f.ok()) return ctx.err("", "cannot read the file"), false;
    out = std::move(f.bytes);
    return true;
}

}  // namespace lp::content
