// The content loader's JSON layer: where an error is reported, and typed
// getters over one JSON object that report bad values by file and field.
#pragma once
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/clip.hpp"

namespace lp::content {

using json = nlohmann::json;

constexpr double kInf = std::numeric_limits<double>::infinity();

// An instance naming a library class, checked once every class is loaded.
struct ClassRef {
    std::string where;  // "FILE: FIELD.PATH"
    std::string cls;
};

struct Ctx {
    std::string file;
    std::vector<std::string>& errors;
    std::vector<std::string>& images;
    std::vector<ClassRef>& refs;

    void err(const std::string& path, const std::string& msg) const {
        errors.push_back(path.empty() ? file + ": " + msg : file + ": " + path + ": " + msg);
    }
};

inline std::string quote(const std::string& s) { return "\"" + s + "\""; }

inline std::string join(const std::string& path, const std::string& key) { return path.empty() ? key : path + "." + key; }
inline std::string index(const std::string& path, size_t i) { return path + "[" + std::to_string(i) + "]"; }

bool wholeNumber(const json& v, long long& out);
bool parseColour(const json& v, uint32_t& out);
std::string rangeText(double lo, double hi);
// Adds an image key once.
void addImage(std::vector<std::string>& images, const std::string& key);
// Parses a document; a syntax error, or a number out of range with its field, is reported (false).
bool parseJson(const Ctx& ctx, const std::string& text, json& out);
// One layer of a frame (an entry of "layers"); false when it is bad (reported).
bool parseLayer(const Ctx& ctx, const json& j, const std::string& path, Layer& l);
// The largest content file read (manifest, class or layout file).
constexpr size_t kMaxContentFileBytes = 16u << 20;
// Reads a whole file; false when it cannot be read or is over the cap (reported).
bool readFile(const Ctx& ctx, const std::string& path, std::string& out);

// The fields of one JSON object: typed getters that report bad values and
// remember which keys were read, so the rest can be reported as unknown.
class Fields {
public:
    Fields(const Ctx& ctx, const json& j, std::string path) : ctx_(ctx), j_(j), path_(std::move(path)) {}

    bool ok() const { return ok_; }
    void markBad() { ok_ = false; }
    const std::string& path() const { return path_; }
    std::string at(const std::string& key) const { return join(path_, key); }
    void fail(const std::string& key, const std::string& msg) {
        ctx_.err(at(key), msg);
        ok_ = false;
    }

    const json* get(const std::string& key) {
        known_.insert(key);
        auto it = j_.find(key);
        return it == j_.end() ? nullptr : &*it;
    }
    bool has(const std::string& key) const { return j_.contains(key); }

    // Each getter: true when the field is present and valid (out is set); a bad value is reported.
    bool num(const std::string& key, double& out, double lo = -kInf, double hi = kInf) {
        const json* v = get(key);
        if (!v) return false;
        if (!v->is_number()) return fail(key, "expected a number"), false;
        const double d = v->get<double>();
        if (d < lo || d > hi) return fail(key, "expected a number from " + rangeText(lo, hi)), false;
        out = d;
        return true;
    }
    bool whole(const std::string& key, int& out, int lo, int hi) {
        const json* v = get(key);
        if (!v) return false;
        long long n = 0;
        if (!wholeNumber(*v, n) || n < lo || n > hi)
            return fail(key, "expected a whole number from " + std::to_string(lo) + " to " + std::to_string(hi)), false;
        out = static_cast<int>(n);
        return true;
    }
    bool boolean(const std::string& key, bool& out) {
        const json* v = get(key);
        if (!v) return false;
        if (!v->is_boolean()) return fail(key, "expected true or false"), false;
        out = v->get<bool>();
        return true;
    }
    bool str(const std::string& key, std::string& out) {
        const json* v = get(key);
        if (!v) return false;
        if (!v->is_string()) return fail(key, "expected a string"), false;
        out = v->get<std::string>();
        return true;
    }
    bool colour(const std::string& key, uint32_t& out) {
        const json* v = get(key);
        if (!v) return false;
        if (!parseColour(*v, out)) return fail(key, "expected a colour \"#rrggbb\""), false;
        return true;
    }
    const json* array(const std::string& key) {
        const json* v = get(key);
        if (v && !v->is_array()) return fail(key, "expected an array"), nullptr;
        return v;
    }
    const json* object(const std::string& key) {
        const json* v = get(key);
        if (v && !v->is_object()) return fail(key, "expected an object"), nullptr;
        return v;
    }

    // Unknown keys are reported; they do not make the entry bad.
    void reportUnknown() const {
        for (auto it = j_.begin(); it != j_.end(); ++it)
            if (!known_.count(it.key())) ctx_.err(at(it.key()), "unknown field");
    }

private:
    const Ctx& ctx_;
    const json& j_;
    std::string path_;
    bool ok_ = true;
    std::set<std::string> known_;
};

}  // namespace lp::content
