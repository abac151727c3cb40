// Content loader: every field is checked for its type and range. A bad entry
// (layer, frame, script, label, instance, class) is reported as
// "FILE: FIELD.PATH: message" and skipped; the rest loads.
#include "engine/content.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/env.hpp"

namespace lp {

namespace {

using json = nlohmann::json;

constexpr int kMaxFrameCount = 10000;  // one FRAME's "count"
constexpr int kMaxPositions = 1000;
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

std::string quote(const std::string& s) { return "\"" + s + "\""; }

std::string join(const std::string& path, const std::string& key) { return path.empty() ? key : path + "." + key; }
std::string index(const std::string& path, size_t i) { return path + "[" + std::to_string(i) + "]"; }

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

void addImage(std::vector<std::string>& images, const std::string& key) {
    for (const std::string& k : images)
        if (k == key) return;
    images.push_back(key);
}

// ---- layers ---------------------------------------------------------------------------

bool parseLayer(const Ctx& ctx, const json& j, const std::string& path, Layer& l) {
    if (!j.is_object()) return ctx.err(path, "expected an object"), false;
    Fields f(ctx, j, path);
    std::string type;
    if (!f.has("type")) return ctx.err(f.at("type"), "missing"), false;
    if (!f.str("type", type)) return false;
    if (type == "image") l.kind = Layer::Kind::Image;
    else if (type == "text") l.kind = Layer::Kind::Text;
    else if (type == "rect") l.kind = Layer::Kind::Rect;
    else if (type == "ring") l.kind = Layer::Kind::Ring;
    else return ctx.err(f.at("type"), "unknown layer type " + quote(type)), false;

    f.num("x", l.x);
    f.num("y", l.y);
    f.num("w", l.w, 0);
    f.num("h", l.h, 0);
    f.num("alpha", l.alpha, 0, 1);
    f.num("rotation", l.rotation);
    switch (l.kind) {
    case Layer::Kind::Image: {
        if (!f.has("image")) {
            f.fail("image", "missing");
        } else if (f.str("image", l.image)) {
            const bool noto = l.image.rfind("noto/", 0) == 0 && l.image.size() > 5;
            const bool art = l.image.rfind("art/", 0) == 0 && l.image.size() > 4;
            const bool derived = l.image.rfind("derived/", 0) == 0 && l.image.size() > 8;
            if (!noto && !art && !derived)
                f.fail("image", "expected an image key \"noto/NAME\", \"art/NAME\" or \"derived/NAME\"");
        }
        uint32_t tint = 0;
        if (f.colour("tint", tint)) l.tint = tint;
        break;
    }
    case Layer::Kind::Text: {
        l.fill = 0x000000;
        f.str("text", l.text);
        f.num("size", l.fontSize, 1, 1000);
        f.colour("color", l.fill);
        std::string align;
        if (f.str("align", align)) {
            if (align == "left") l.align = 0;
            else if (align == "center") l.align = 1;
            else if (align == "right") l.align = 2;
            else f.fail("align", "expected \"left\", \"center\" or \"right\"");
        }
        break;
    }
    case Layer::Kind::Rect:
        f.num("radius", l.radius, 0);
        f.colour("fill", l.fill);
        f.colour("stroke", l.stroke);
        f.num("strokeWidth", l.strokeWidth, 0);
        break;
    case Layer::Kind::Ring:
        f.num("thickness", l.thickness, 0);
        f.colour("fill", l.fill);
        l.progress = 0;
        f.num("progress", l.progress, 0, 1);
        break;
    }
    if (const json* sw = f.object("sweep")) {
        static const std::set<std::string> sweepable = {"x", "y", "w", "h", "alpha", "rotation", "progress"};
        const std::string sp = f.at("sweep");
        for (auto it = sw->begin(); it != sw->end(); ++it) {
            const std::string fp = join(sp, it.key());
            if (!sweepable.count(it.key())) {
                ctx.err(fp, "not a sweepable field (x y w h alpha rotation progress)");
                f.markBad();
                continue;
            }
            const json& v = it.value();
            if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number()) {
                ctx.err(fp, "expected [from, to] numbers");
                f.markBad();
                continue;
            }
            l.sweeps[it.key()] = Sweep{v[0].get<double>(), v[1].get<double>()};
        }
    }
    f.reportUnknown();
    if (!f.ok()) return false;
    if (l.kind == Layer::Kind::Image) addImage(ctx.images, l.image);
    return true;
}

// ---- frames and scripts ------------------------------------------------------------------

// Frame references inside "gotoAndStop X" / "gotoAndPlay X", checked once labels and frames are known.
struct ScriptCheck {
    size_t frame;  // index into the class's frames
    FrameScript script;
    std::string path;
};

void parseScripts(const Ctx& ctx, Fields& f, const std::string& key, size_t frameIndex, std::vector<FrameScript>& out,
                  std::vector<ScriptCheck>& checks) {
    const json* a = f.array(key);
    if (!a) return;
    for (size_t i = 0; i < a->size(); ++i) {
        const std::string p = index(f.at(key), i);
        const json& v = (*a)[i];
        if (!v.is_string()) {
            ctx.err(p, "expected a string");
            continue;
        }
        const std::string s = v.get<std::string>();
        const std::optional<FrameScript> fs = FrameScript::parse(s);
        if (!fs) {
            ctx.err(p, "unknown script " + quote(s) + " (stop, play, gotoAndStop N|LABEL, gotoAndPlay N|LABEL, remove, emit NAME)");
            continue;
        }
        if (fs->op == FrameScript::Op::GotoAndStop || fs->op == FrameScript::Op::GotoAndPlay)
            checks.push_back({frameIndex, *fs, p});
        out.push_back(*fs);
    }
}

// Appends the frames of one FRAME entry (count copies) to `frames`.
bool parseFrame(const Ctx& ctx, const json& j, const std::string& path, std::vector<FrameDef>& frames,
                std::vector<ScriptCheck>& checks) {
    if (!j.is_object()) return ctx.err(path, "expected an object"), false;
    Fields f(ctx, j, path);
    int count = 1;
    f.whole("count", count, 1, kMaxFrameCount);
    std::vector<Layer> layers;
    if (const json* a = f.array("layers")) {
        for (size_t i = 0; i < a->size(); ++i) {
            Layer l;
            if (parseLayer(ctx, (*a)[i], index(f.at("layers"), i), l)) layers.push_back(std::move(l));
        }
    }
    const size_t first = frames.size(), last = first + static_cast<size_t>(count) - 1;
    std::vector<FrameScript> scripts, endScripts;
    std::vector<ScriptCheck> mine;
    parseScripts(ctx, f, "scripts", first, scripts, mine);
    parseScripts(ctx, f, "endScripts", last, endScripts, mine);
    f.reportUnknown();
    if (!f.ok()) return false;
    checks.insert(checks.end(), mine.begin(), mine.end());
    for (int i = 0; i < count; ++i) {
        FrameDef fd;
        fd.layers = layers;
        fd.t = count > 1 ? static_cast<double>(i) / (count - 1) : 0;
        if (i == 0) fd.scripts = scripts;
        if (i == count - 1) fd.scripts.insert(fd.scripts.end(), endScripts.begin(), endScripts.end());
        frames.push_back(std::move(fd));
    }
    return true;
}

// ---- instances and classes ------------------------------------------------------------------

bool parseInstance(const Ctx& ctx, const json& j, const std::string& path, ChildDef& d, PlacedInstance* placed,
                   int positions);

// frames, labels and children of a library class or an inline one.
void parseClassBody(const Ctx& ctx, Fields& f, ClipClass& cls) {
    std::vector<ScriptCheck> checks;
    if (const json* a = f.array("frames")) {
        for (size_t i = 0; i < a->size(); ++i) parseFrame(ctx, (*a)[i], index(f.at("frames"), i), cls.frames, checks);
    }
    if (cls.frames.empty()) cls.frames.resize(1);  // no frames: an empty group
    const int total = static_cast<int>(cls.frames.size());
    if (const json* o = f.object("labels")) {
        for (auto it = o->begin(); it != o->end(); ++it) {
            long long n = 0;
            if (!wholeNumber(it.value(), n) || n < 1 || n > total) {
                ctx.err(join(f.at("labels"), it.key()), "expected a frame number from 1 to " + std::to_string(total));
                continue;
            }
            cls.labels[it.key()] = static_cast<int>(n);
        }
    }
    // A jump must land on a frame of this class.
    for (const ScriptCheck& c : checks) {
        const std::string& arg = c.script.arg;
        char* end = nullptr;
        const long n = std::strtol(arg.c_str(), &end, 10);
        std::string why;
        if (*end == '\0') {
            if (n < 1 || n > total) why = "frame " + arg + " is out of range 1 to " + std::to_string(total);
        } else if (!cls.labels.count(arg)) {
            why = "unknown label " + quote(arg);
        }
        if (why.empty()) continue;
        ctx.err(c.path, why);
        auto& v = cls.frames[c.frame].scripts;
        auto pos = std::find(v.begin(), v.end(), c.script);
        if (pos != v.end()) v.erase(pos);
    }
    if (const json* a = f.array("children")) {
        for (size_t i = 0; i < a->size(); ++i) {
            ChildDef d;
            if (parseInstance(ctx, (*a)[i], index(f.at("children"), i), d, nullptr, 0)) cls.children.push_back(std::move(d));
        }
    }
}

bool parseInstance(const Ctx& ctx, const json& j, const std::string& path, ChildDef& d, PlacedInstance* placed,
                   int positions) {
    if (!j.is_object()) return ctx.err(path, "expected an object"), false;
    Fields f(ctx, j, path);
    f.str("name", d.name);
    const bool inlineBody = f.has("frames") || f.has("labels") || f.has("children");
    if (f.str("class", d.cls)) {
        if (inlineBody) f.fail("class", "give a class or inline frames/labels/children, not both");
        else if (d.cls.empty()) f.fail("class", "expected a class name");
    }
    f.num("x", d.x);
    f.num("y", d.y);
    double v = 0;
    if (f.num("width", v, 0)) d.width = v;
    if (f.num("height", v, 0)) d.height = v;
    f.num("scaleX", d.scaleX);
    f.num("scaleY", d.scaleY);
    f.num("rotation", d.rotation);
    f.num("alpha", d.alpha, 0, 1);
    f.boolean("visible", d.visible);
    bool b = false;
    if (f.boolean("touchable", b)) d.touchable = b;
    if (f.boolean("playing", b)) d.playing = b;
    int frame = 1;
    if (f.whole("frame", frame, 1, std::numeric_limits<int>::max())) d.frame = frame;
    std::string text;
    if (f.str("text", text)) d.text = text;
    if (placed) {
        const std::string range = "expected a position from 1 to " + std::to_string(positions);
        if (const json* ps = f.get("positions")) {
            long long a = 0, z = 0;
            if (!ps->is_array() || ps->size() != 2 || !wholeNumber((*ps)[0], a) || !wholeNumber((*ps)[1], z))
                f.fail("positions", "expected [FIRST, LAST]");
            else if (a < 1 || z > positions || a > z)
                f.fail("positions", "expected 1 <= FIRST <= LAST <= " + std::to_string(positions));
            else
                placed->first = static_cast<int>(a), placed->last = static_cast<int>(z);
            if (f.get("position")) f.fail("position", "give \"positions\" or \"position\", not both");
        } else if (f.has("position")) {
            int p = 1;
            if (f.whole("position", p, 1, positions)) placed->first = placed->last = p;
        } else {
            f.fail("positions", "missing (\"positions\": [FIRST, LAST] or \"position\": N)");
        }
    }
    if (inlineBody && f.ok()) {
        auto cls = std::make_shared<ClipClass>();
        cls->name = d.name;
        if (d.playing) cls->playing = *d.playing;
        if (d.touchable) cls->touchable = *d.touchable;
        parseClassBody(ctx, f, *cls);
        d.inlineClass = std::move(cls);
    } else {
        f.get("frames");
        f.get("labels");
        f.get("children");
    }
    f.reportUnknown();
    if (!f.ok()) return false;
    if (!d.cls.empty()) ctx.refs.push_back({ctx.file + ": " + f.at("class"), d.cls});
    return true;
}

bool parseClass(const Ctx& ctx, const json& j, const std::string& path, Env& env, std::vector<std::shared_ptr<ClipClass>>& added) {
    if (!j.is_object()) return ctx.err(path, "expected an object"), false;
    Fields f(ctx, j, path);
    auto cls = std::make_shared<ClipClass>();
    if (!f.has("name")) {
        f.fail("name", "missing");
    } else if (f.str("name", cls->name)) {
        if (cls->name.empty()) f.fail("name", "expected a class name");
        else if (env.hasClass(cls->name)) f.fail("name", "duplicate class " + quote(cls->name));
    }
    f.boolean("playing", cls->playing);
    f.boolean("touchable", cls->touchable);
    if (f.ok()) parseClassBody(ctx, f, *cls);
    else f.get("frames"), f.get("labels"), f.get("children");
    f.reportUnknown();
    if (!f.ok()) return false;
    env.addClass(cls);
    added.push_back(cls);
    return true;
}

// ---- documents ---------------------------------------------------------------------------------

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

void classesDoc(const Ctx& ctx, const std::string& text, Env& env, std::vector<std::shared_ptr<ClipClass>>& added) {
    json j;
    if (!parseJson(ctx, text, j)) return;
    if (!j.is_object()) return ctx.err("", "expected an object {\"classes\": [...]}");
    Fields f(ctx, j, "");
    const json* a = f.array("classes");
    if (!a && !f.has("classes")) f.fail("classes", "missing");
    if (a)
        for (size_t i = 0; i < a->size(); ++i) parseClass(ctx, (*a)[i], index("classes", i), env, added);
    f.reportUnknown();
}

void layoutDoc(const Ctx& ctx, const std::string& text, Layout& layout) {
    json j;
    if (!parseJson(ctx, text, j)) return;
    if (!j.is_object()) return ctx.err("", "expected an object {\"instances\": [...]}");
    Fields f(ctx, j, "");
    const json* a = f.array("instances");
    if (!a && !f.has("instances")) f.fail("instances", "missing");
    if (a) {
        for (size_t i = 0; i < a->size(); ++i) {
            PlacedInstance p;
            if (parseInstance(ctx, (*a)[i], index("instances", i), p.def, &p, layout.positions))
                layout.instances.push_back(std::move(p));
        }
    }
    f.reportUnknown();
}

// Reports instances naming classes the library lacks, and drops them.
void checkRefs(const std::vector<ClassRef>& refs, const Env& env, std::vector<std::string>& errors) {
    for (const ClassRef& r : refs)
        if (!env.hasClass(r.cls)) errors.push_back(r.where + ": unknown class " + quote(r.cls));
}

bool unknownClass(const ChildDef& d, const Env& env) { return !d.inlineClass && !d.cls.empty() && !env.hasClass(d.cls); }

void prune(ClipClass& cls, const Env& env) {
    auto& v = cls.children;
    v.erase(std::remove_if(v.begin(), v.end(), [&](const ChildDef& d) { return unknownClass(d, env); }), v.end());
    for (ChildDef& d : v)
        if (d.inlineClass) prune(*d.inlineClass, env);
}

void prune(Layout& layout, const Env& env) {
    auto& v = layout.instances;
    v.erase(std::remove_if(v.begin(), v.end(), [&](const PlacedInstance& p) { return unknownClass(p.def, env); }), v.end());
    for (PlacedInstance& p : v)
        if (p.def.inlineClass) prune(*p.def.inlineClass, env);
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

void mergeImages(std::vector<std::string>& into, const std::vector<std::string>& from) {
    for (const std::string& k : from) addImage(into, k);
}

}  // namespace

LoadReport parseClasses(const std::string& fileName, const std::string& jsonText, Env& env, std::vector<std::string>& images) {
    LoadReport rep;
    std::vector<ClassRef> refs;
    std::vector<std::shared_ptr<ClipClass>> added;
    const Ctx ctx{fileName, rep.errors, images, refs};
    classesDoc(ctx, jsonText, env, added);
    checkRefs(refs, env, rep.errors);
    for (auto& c : added) prune(*c, env);
    return rep;
}

LoadReport parseLayout(const std::string& fileName, const std::string& jsonText, Layout& layout) {
    LoadReport rep;
    std::vector<ClassRef> refs;
    std::vector<std::string> images;
    const Ctx ctx{fileName, rep.errors, images, refs};
    layoutDoc(ctx, jsonText, layout);
    mergeImages(layout.images, images);
    return rep;
}

LoadReport parseLayout(const std::string& fileName, const std::string& jsonText, Layout& layout, const Env& env) {
    LoadReport rep;
    std::vector<ClassRef> refs;
    std::vector<std::string> images;
    const Ctx ctx{fileName, rep.errors, images, refs};
    layoutDoc(ctx, jsonText, layout);
    checkRefs(refs, env, rep.errors);
    prune(layout, env);
    mergeImages(layout.images, images);
    return rep;
}

LoadReport loadContent(const std::string& contentDir, Env& env, Layout& layout) {
    LoadReport rep;
    std::vector<ClassRef> refs;
    std::vector<std::string> images;
    const std::string dir = contentDir.empty() || contentDir.back() == '/' ? contentDir : contentDir + "/";

    const Ctx mctx{"manifest.json", rep.errors, images, refs};
    std::string text;
    if (!readFile(dir + "manifest.json", text)) {
        mctx.err("", "cannot read the file");
        return rep;
    }
    json m;
    if (!parseJson(mctx, text, m)) return rep;
    if (!m.is_object()) {
        mctx.err("", "expected an object");
        return rep;
    }
    Fields f(mctx, m, "");
    if (const json* st = f.object("stage")) {
        Fields s(mctx, *st, "stage");
        double w = layout.stageWidth, h = layout.stageHeight;
        s.num("width", w, 1, 100000);
        s.num("height", h, 1, 100000);
        s.reportUnknown();
        if (s.ok()) layout.stageWidth = w, layout.stageHeight = h;
    }
    f.whole("positions", layout.positions, 1, kMaxPositions);
    if (const json* labels = f.object("labels")) {
        for (auto it = labels->begin(); it != labels->end(); ++it) {
            const std::string p = join("labels", it.key());
            char* end = nullptr;
            const long pos = std::strtol(it.key().c_str(), &end, 10);
            if (it.key().empty() || *end != '\0' || pos < 1 || pos > layout.positions) {
                mctx.err(p, "expected a position from 1 to " + std::to_string(layout.positions) + " as the key");
                continue;
            }
            if (!it.value().is_string() || it.value().get<std::string>().empty()) {
                mctx.err(p, "expected a label string");
                continue;
            }
            layout.labels[static_cast<int>(pos)] = it.value().get<std::string>();
        }
    }
    auto fileList = [&](const char* key) {
        std::vector<std::string> out;
        const json* a = f.array(key);
        if (!a) return out;
        for (size_t i = 0; i < a->size(); ++i) {
            if (!(*a)[i].is_string()) {
                mctx.err(index(key, i), "expected a file name");
                continue;
            }
            out.push_back((*a)[i].get<std::string>());
        }
        return out;
    };
    const std::vector<std::string> classFiles = fileList("classes");
    const std::vector<std::string> layoutFiles = fileList("layouts");
    f.reportUnknown();

    std::vector<std::shared_ptr<ClipClass>> added;
    for (const std::string& file : classFiles) {
        const Ctx ctx{file, rep.errors, images, refs};
        if (!readFile(dir + file, text)) {
            ctx.err("", "cannot read the file");
            continue;
        }
        classesDoc(ctx, text, env, added);
    }
    for (const std::string& file : layoutFiles) {
        const Ctx ctx{file, rep.errors, images, refs};
        if (!readFile(dir + file, text)) {
            ctx.err("", "cannot read the file");
            continue;
        }
        layoutDoc(ctx, text, layout);
    }
    // Classes may name classes of later files: references are checked once all are loaded.
    checkRefs(refs, env, rep.errors);
    for (auto& c : added) prune(*c, env);
    prune(layout, env);
    mergeImages(layout.images, images);
    return rep;
}

}  // namespace lp
