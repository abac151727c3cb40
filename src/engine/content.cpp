// Content loader: every field is checked for its type and range. A bad entry
// (layer, frame, script, label, instance, class) is reported as
// "FILE: FIELD.PATH: message" and skipped; the rest loads.
#include "engine/content.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <utility>

#include "engine/content_fields.hpp"
#include "engine/env.hpp"

namespace lp {

namespace {

using json = nlohmann::json;
using namespace content;

constexpr int kMaxFrameCount = 10000;  // one FRAME's "count"
// Upper bound for the manifest's "positions", and so for the label keys and instance ranges that
// are checked against that number.
constexpr int kMaxPositions = 1000;

// A class this load added to the library, and where it was written ("FILE: classes[i]").
struct AddedClass {
    // Kept non-const so that prune can still remove children after the class has been handed to
    // the library.
    std::shared_ptr<ClipClass> cls;
    std::string where;
};

// ---- frames and scripts ------------------------------------------------------------------

// Frame references inside "gotoAndStop X" / "gotoAndPlay X", checked once labels and frames are known.
struct ScriptCheck {
    // An index rather than a pointer: the frames vector keeps growing while later entries are
    // parsed, which would leave pointers into it dangling.
    size_t frame;  // index into the class's frames
    // A copy of the stored script. parseClassBody finds the one to erase by comparing values,
    // since erasing shifts the positions of those after it.
    FrameScript script;
    std::string path;
};

// Appends the readable scripts to `out` in their written order. Jumps are also noted in `checks`
// under `frameIndex`, because their targets can't be judged until the class's frames and labels
// have been read. A bad entry is reported and left out while the loop goes on.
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
    // The comma operator reports first and then yields false, so the caller sees a rejected entry.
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
    // Indexes the copies will have in `frames`, worked out before they are appended. With 3 frames
    // present and a count of 4, first is 3 and last is 6.
    const size_t first = frames.size(), last = first + static_cast<size_t>(count) - 1;
    std::vector<FrameScript> scripts, endScripts;
    // Jumps are gathered here first and passed on once the entry is accepted. Otherwise a rejected
    // entry would leave checks whose frame index points at a frame that was not added, or at one
    // from another entry.
    std::vector<ScriptCheck> mine;
    parseScripts(ctx, f, "scripts", first, scripts, mine);
    parseScripts(ctx, f, "endScripts", last, endScripts, mine);
    f.reportUnknown();
    if (!f.ok()) return false;
    checks.insert(checks.end(), mine.begin(), mine.end());
    for (int i = 0; i < count; ++i) {
        FrameDef fd;
        fd.layers = layers;
        // Spreads the copies evenly over 0..1 with both ends included: a count of 5 gives 0, 0.25,
        // 0.5, 0.75 and 1. A count of 1 would divide zero by zero, so it gets 0 and its sweeps
        // show their `from` value.
        fd.t = count > 1 ? static_cast<double>(i) / (count - 1) : 0;
        if (i == 0) fd.scripts = scripts;
        // Appended, not assigned: with a count of 1 the first and last frame are the same, and it
        // runs "scripts" before "endScripts".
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
    // Must come before `total` is taken: a class without usable frames still has one blank frame,
    // so a label or jump to frame 1 is valid in it.
    if (cls.frames.empty()) cls.frames.resize(1);  // no frames: an empty group
    const int total = static_cast<int>(cls.frames.size());
    if (const json* o = f.object("labels")) {
        for (auto it = o->begin(); it != o->end(); ++it) {
            long long n = 0;
            // A rejected label is not stored, so a jump that names it is reported below as well.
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
        // Text that strtol consumes to its end counts as a frame number, anything else as a label:
        // "12" is frame 12, while "3a" stops at the "a" and is looked up among the labels. An
        // empty target reads as 0 and so falls out of range.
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
        // Removes the first script equal to the failed one. If the same bad jump is written twice
        // in a frame, it has two checks, and the second removes the other copy.
        auto pos = std::find(v.begin(), v.end(), c.script);
        if (pos != v.end()) v.erase(pos);
    }
    if (const json* a = f.array("children")) {
        for (size_t i = 0; i < a->size(); ++i) {
            ChildDef d;
            // No PlacedInstance is passed for a child inside a class, so "position" and
            // "positions" are not read for it.
            if (parseInstance(ctx, (*a)[i], index(f.at("children"), i), d, nullptr, 0)) cls.children.push_back(std::move(d));
        }
    }
}

// Fills `d` from one instance entry. `placed` is non-null for layout instances, which must also
// say at which positions they show; `positions` is the highest one allowed. False means the entry
// was reported and the caller must discard `d`, which may be partly filled.
bool parseInstance(const Ctx& ctx, const json& j, const std::string& path, ChildDef& d, PlacedInstance* placed,
                   int positions) {
    if (!j.is_object()) return ctx.err(path, "expected an object"), false;
    Fields f(ctx, j, path);
    f.str("name", d.name);
    // Any one of the three keys makes the instance define its own class, which rules out naming a
    // library class. With neither, the instance is valid and stands for an empty group.
    const bool inlineBody = f.has("frames") || f.has("labels") || f.has("children");
    if (f.str("class", d.cls)) {
        // An empty name is refused because an empty `cls` is how the rest of the loader recognises
        // an instance that names no class.
        if (inlineBody) f.fail("class", "give a class or inline frames/labels/children, not both");
        else if (d.cls.empty()) f.fail("class", "expected a class name");
    }
    f.num("x", d.x);
    f.num("y", d.y);
    // The optional members are filled through plain temporaries, and just when the read succeeds.
    // An absent field thus stays nullopt, which keeps "not given" apart from a given 0 or false.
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
    // The upper limit is that of int and not the class's frame count, since the named class may
    // not have been loaded yet.
    if (f.whole("frame", frame, 1, std::numeric_limits<int>::max())) d.frame = frame;
    std::string text;
    if (f.str("text", text)) d.text = text;
    std::string corner;
    if (f.str("anchor", corner)) {
        // A corner is one vertical and one horizontal bit together, so "top-right" is 4 | 2 = 6.
        if (corner == "top-left") d.anchor = kAnchorTop | kAnchorLeft;
        else if (corner == "top-right") d.anchor = kAnchorTop | kAnchorRight;
        else if (corner == "bottom-left") d.anchor = kAnchorBottom | kAnchorLeft;
        else if (corner == "bottom-right") d.anchor = kAnchorBottom | kAnchorRight;
        else f.fail("anchor", "expected \"top-left\", \"top-right\", \"bottom-left\" or \"bottom-right\"");
    }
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
            // A single position is stored as a range of one, so "position": 4 becomes first 4 and
            // last 4, and imagesAt needs no separate case for it.
            if (f.whole("position", p, 1, positions)) placed->first = placed->last = p;
        } else {
            f.fail("positions", "missing (\"positions\": [FIRST, LAST] or \"position\": N)");
        }
    }
    // The body is parsed once the instance's own fields have passed, so an instance that already
    // failed doesn't go on to report problems inside its body.
    if (inlineBody && f.ok()) {
        auto cls = std::make_shared<ClipClass>();
        cls->name = d.name;
        // The inline class takes over the instance's own settings where they are given; otherwise
        // the ClipClass defaults stand: not playing, touchable.
        if (d.playing) cls->playing = *d.playing;
        if (d.touchable) cls->touchable = *d.touchable;
        parseClassBody(ctx, f, *cls);
        d.inlineClass = std::move(cls);
    } else {
        // The values are dropped. These reads are here for reportUnknown below, so that known keys
        // of a skipped body are not reported as unknown.
        f.get("frames");
        f.get("labels");
        f.get("children");
    }
    f.reportUnknown();
    if (!f.ok()) return false;
    // Recorded after the last test, so a rejected instance does not draw a second message about
    // its class. Whether the class exists is left to checkRefs, as it may come from a later file.
    if (!d.cls.empty()) ctx.refs.push_back({ctx.file + ": " + f.at("class"), d.cls});
    return true;
}

// Parses one library class and registers it in `env`. A class that fails is not added, so
// instances that name it are later reported as unknown and pruned.
bool parseClass(const Ctx& ctx, const json& j, const std::string& path, Env& env, std::vector<AddedClass>& added) {
    if (!j.is_object()) return ctx.err(path, "expected an object"), false;
    Fields f(ctx, j, path);
    auto cls = std::make_shared<ClipClass>();
    if (!f.has("name")) {
        f.fail("name", "missing");
    } else if (f.str("name", cls->name)) {
        // The library already holds the classes accepted so far, from this file and the earlier
        // ones, so the first definition of a name wins and later ones are reported.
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
    // Noted for the passes after loading: prune edits the class, and checkBreadth needs the place
    // where it was written for its message.
    added.push_back({cls, ctx.file + ": " + path});
    return true;
}

// ---- documents ---------------------------------------------------------------------------------

void classesDoc(const Ctx& ctx, const std::string& text, Env& env, std::vector<AddedClass>& added) {
    json j;
    if (!parseJson(ctx, text, j)) return;
    if (!j.is_object()) return ctx.err("", "expected an object {\"classes\": [...]}");
    Fields f(ctx, j, "");
    const json* a = f.array("classes");
    // `a` is null both for an absent key and for one that holds no array; the "missing" message is
    // meant for the first case alone.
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
            // layout.positions must have its final value by now, because it bounds the instance's
            // range. loadContent therefore reads it from the manifest before any layout file.
            if (parseInstance(ctx, (*a)[i], index("instances", i), p.def, &p, layout.positions))
                layout.instances.push_back(std::move(p));
        }
    }
    f.reportUnknown();
}

// Reports instances naming classes the library lacks, and drops them.
void checkRefs(const std::vector<ClassRef>& refs, const Env& env, std::vector<std::string>& errors) {
    // Works on the recorded references and only adds messages; the instances themselves are taken
    // out by prune, which has to run as well.
    for (const ClassRef& r : refs)
        if (!env.hasClass(r.cls)) errors.push_back(r.where + ": unknown class " + quote(r.cls));
}

// An instance with neither an inline class nor a class name is an empty group, not an unknown
// class, and is kept.
bool unknownClass(const ChildDef& d, const Env& env) { return !d.inlineClass && !d.cls.empty() && !env.hasClass(d.cls); }

// Follows inline classes but not named ones. Inline bodies nest as a finite tree, so the recursion
// ends even when library classes contain each other; the callers pass each added library class in
// separately.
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

// The clips one instance of `cls` builds at build depth `depth`, as Env::build
// builds them, counted up to one past the limit.
size_t clipsBuilt(const ClipClass& cls, int depth, const Env& env, std::map<std::pair<const ClipClass*, int>, size_t>& memo) {
    // The depth is part of the key because the same class builds fewer clips the closer it is to
    // the depth limit.
    const auto key = std::make_pair(&cls, depth);
    if (auto it = memo.find(key); it != memo.end()) return it->second;
    size_t n = 1;
    // The depth limit ends the recursion for classes that contain themselves. A class holding
    // itself twice counts 1 at the limit, 1 + 2 * 1 = 3 one level above it, and 1 + 2 * 3 = 7
    // above that. The memo keeps this doubling from costing a call for each clip.
    if (depth < kMaxBuildDepth) {
        for (const ChildDef& d : cls.children) {
            if (d.inlineClass) n += clipsBuilt(*d.inlineClass, depth + 1, env, memo);
            else if (d.cls.empty()) n += 1;  // an empty group
            else if (auto k = env.classOf(d.cls)) n += clipsBuilt(*k, depth + 1, env, memo);
            // Stopping here also keeps the sum small: n is within the limit before an addition,
            // and one child adds at most the limit plus one, so it can't overflow.
            if (n > kMaxClipsPerInstance) break;
        }
    }
    n = std::min(n, kMaxClipsPerInstance + 1);
    memo[key] = n;
    return n;
}

// Reports classes whose instances would build more clips than one instance may.
void checkBreadth(const std::vector<AddedClass>& added, const Env& env, std::vector<std::string>& errors) {
    // Shared by the classes of this load, so a class used inside many others is counted once per
    // depth. The class definitions must not change while it is in use.
    std::map<std::pair<const ClipClass*, int>, size_t> memo;
    for (const AddedClass& a : added)
        if (clipsBuilt(*a.cls, 0, env, memo) > kMaxClipsPerInstance)
            errors.push_back(a.where + ": class " + quote(a.cls->name) + " builds more than " +
                             std::to_string(kMaxClipsPerInstance) +
                             " clips (it contains itself too often); its instances stop there");
}

void mergeImages(std::vector<std::string>& into, const std::vector<std::string>& from) {
    for (const std::string& k : from) addImage(into, k);
}

// The manifest's "stage": both sides valid, or neither is taken.
void readStage(const Ctx& ctx, Fields& manifest, Layout& layout) {
    const json* st = manifest.object("stage");
    if (!st) return;
    Fields s(ctx, *st, "stage");
    // Starts from the current size, so a manifest that gives just one side keeps the other. If one
    // side is out of range, the valid one is dropped too, and the stage doesn't end up with a
    // mixed shape.
    double w = layout.stageWidth, h = layout.stageHeight;
    s.num("width", w, 1, kMaxStageSide);
    s.num("height", h, 1, kMaxStageSide);
    s.reportUnknown();
    if (s.ok()) layout.stageWidth = w, layout.stageHeight = h;
}

}  // namespace

// Reads just the stage size, without an Env or the content files. It works on a throwaway Layout,
// so a manifest that can't be read, or has no valid "stage", gives Layout's default size.
Point stageSizeOf(const std::string& contentDir) {
    Layout layout;
    std::vector<std::string> errors, images;
    std::vector<ClassRef> refs;
    const Ctx ctx{"manifest.json", errors, images, refs};  // loadContent reports them
    const std::string dir = contentDir.empty() || contentDir.back() == '/' ? contentDir : contentDir + "/";
    std::string text;
    json m;
    if (readFile(ctx, dir + "manifest.json", text) && parseJson(ctx, text, m) && m.is_object()) {
        Fields f(ctx, m, "");
        readStage(ctx, f, layout);
    }
    return {layout.stageWidth, layout.stageHeight};
}

// Loads one class file from text. References are checked at its end against what `env` holds by
// then, so classes it names must be in this file or already in the library. Image keys go to the
// caller's list.
LoadReport parseClasses(const std::string& fileName, const std::string& jsonText, Env& env, std::vector<std::string>& images) {
    LoadReport rep;
    std::vector<ClassRef> refs;
    std::vector<AddedClass> added;
    const Ctx ctx{fileName, rep.errors, images, refs};
    classesDoc(ctx, jsonText, env, added);
    checkRefs(refs, env, rep.errors);
    for (auto& c : added) prune(*c.cls, env);
    checkBreadth(added, env, rep.errors);
    return rep;
}

// Without an Env the class references can't be checked: they are collected and discarded, and
// instances of unknown classes stay in the layout.
LoadReport parseLayout(const std::string& fileName, const std::string& jsonText, Layout& layout) {
    LoadReport rep;
    std::vector<ClassRef> refs;
    std::vector<std::string> images;
    const Ctx ctx{fileName, rep.errors, images, refs};
    layoutDoc(ctx, jsonText, layout);
    mergeImages(layout.images, images);
    return rep;
}

// As above, but instances whose class `env` lacks are reported and removed, so the classes have to
// be loaded first.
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

// Reads the manifest, then the class files, then the layout files, and resolves class references
// at the end. Without a readable manifest object it returns early with the error. A content file
// that can't be read is skipped and the others still load.
LoadReport loadContent(const std::string& contentDir, Env& env, Layout& layout) {
    LoadReport rep;
    std::vector<ClassRef> refs;
    std::vector<std::string> images;
    const std::string dir = contentDir.empty() || contentDir.back() == '/' ? contentDir : contentDir + "/";

    // The contexts differ in the file name that prefixes their messages; errors, images and
    // references go to the same three lists throughout the load.
    const Ctx mctx{"manifest.json", rep.errors, images, refs};
    std::string text;
    if (!readFile(mctx, dir + "manifest.json", text)) return rep;
    json m;
    if (!parseJson(mctx, text, m)) return rep;
    if (!m.is_object()) {
        mctx.err("", "expected an object");
        return rep;
    }
    Fields f(mctx, m, "");
    readStage(mctx, f, layout);
    // Has to precede the labels and the layout files, whose position numbers are checked against
    // it.
    f.whole("positions", layout.positions, 1, kMaxPositions);
    if (const json* labels = f.object("labels")) {
        for (auto it = labels->begin(); it != labels->end(); ++it) {
            const std::string p = join("labels", it.key());
            char* end = nullptr;
            const long pos = std::strtol(it.key().c_str(), &end, 10);
            // The whole key must be a number: "2" passes, while "2a" leaves `end` on the "a" and
            // is refused.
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

    std::vector<AddedClass> added;
    for (const std::string& file : classFiles) {
        const Ctx ctx{file, rep.errors, images, refs};
        if (!readFile(ctx, dir + file, text)) continue;
        classesDoc(ctx, text, env, added);
    }
    for (const std::string& file : layoutFiles) {
        const Ctx ctx{file, rep.errors, images, refs};
        if (!readFile(ctx, dir + file, text)) continue;
        layoutDoc(ctx, text, layout);
    }
    // Classes may name classes of later files: references are checked once all are loaded.
    checkRefs(refs, env, rep.errors);
    // Pruning any earlier would drop instances whose class comes from a later file. It also
    // precedes the breadth check, which then counts the children that remain.
    for (auto& c : added) prune(*c.cls, env);
    checkBreadth(added, env, rep.errors);
    prune(layout, env);
    mergeImages(layout.images, images);
    return rep;
}

// Lists the image keys that the instances shown at `position` may need, without repeats and in the
// order they are first met. It takes the layers of all frames of a class, not just its start
// frame, since the timeline can reach the others.
std::vector<std::string> imagesAt(const Layout& layout, const Env& env, int position) {
    std::vector<std::string> out;
    std::set<std::string> seen;
    // Kept across instances, so a class placed several times is walked once. It also ends the walk
    // for classes that contain themselves.
    std::set<const ClipClass*> walked;
    auto classOf = [&](const ChildDef& d) {
        return d.inlineClass ? std::shared_ptr<const ClipClass>(d.inlineClass) : env.classOf(d.cls);
    };
    std::vector<std::shared_ptr<const ClipClass>> todo;  // depth-first, in stacking order
    auto walk = [&](std::shared_ptr<const ClipClass> root) {
        todo.assign(1, std::move(root));
        while (!todo.empty()) {
            auto c = std::move(todo.back());
            todo.pop_back();
            // Null stands for an instance without a class to walk, such as an empty group.
            if (!c || !walked.insert(c.get()).second) continue;
            for (const FrameDef& f : c->frames)
                for (const Layer& l : f.layers)
                    if (l.kind == Layer::Kind::Image && !l.image.empty() && seen.insert(l.image).second)
                        out.push_back(l.image);
            // Pushed last to first, because the stack hands back the latest entry: the first child
            // is then popped next, and its whole subtree is walked before the second child.
            for (auto it = c->children.rbegin(); it != c->children.rend(); ++it) todo.push_back(classOf(*it));
        }
    };
    for (const PlacedInstance& p : layout.instances)
        if (p.first <= position && position <= p.last) walk(classOf(p.def));
    return out;
}

}  // namespace lp
