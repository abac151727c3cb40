#include "engine/content_fields.hpp"

#include <cmath>
#include <fstream>
#include <sstream>

namespace lp::content {

bool wholeNumber(const json& v, long long& out) {
    if (v.is_number_integer()) {
        out = v.get<long long>();
        return true;
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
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

bool parseJson(const Ctx& ctx, const std::string& text, json& out) {
    try {
        out = json::parse(text, nullptr, true, /*ignore_comments=*/true);
        return true;
    } catch (const json::parse_error& e) {
        std::string msg = e.what();
        const size_t close = msg.find("] ");
        if (msg.rfind("[json.exception", 0) == 0 && close != std::string::npos) msg = msg.substr(close + 2);
        ctx.err("", "bad JSON: " + msg);
        return false;
    }
}

bool readFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) return false;
    out = ss.str();
    return true;
}

}  // namespace lp::content
