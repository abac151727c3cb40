// Content loader: one drawable layer of a frame.
#include <cmath>
#include <set>

#include "engine/content_fields.hpp"

namespace lp::content {

// "extend": {"left": [{"image": KEY, "depth": D}, {"image": KEY}], ...}: each side's pieces
// outwards; every piece but the last has a depth.
void parseExtension(const Ctx& ctx, const json& j, const std::string& path, Layer& l) {
    // Errors here are reported without making the layer bad: nothing is returned, and `l.extend`
    // is assigned only after every side has passed, so one bad piece drops the whole extension.
    if (!j.is_object()) return ctx.err(path, "expected an object of sides");
    auto ext = std::make_shared<Extension>();
    // The position in this list is the index into `sides` (left is 2), so its order must match
    // what readers of Extension expect.
    static const char* const kSides[] = {"top", "bottom", "left", "right"};
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string at = path + "." + it.key();
        int side = -1;
        for (int s = 0; s < 4; ++s)
            if (it.key() == kSides[s]) side = s;
        if (side < 0) return ctx.err(at, "unknown side (expected top, bottom, left or right)");
        if (!it.value().is_array() || it.value().empty()) return ctx.err(at, "expected a list of pieces");
        const json& a = it.value();
        for (size_t i = 0; i < a.size(); ++i) {
            const std::string pat = at + "[" + std::to_string(i) + "]";
            const json& p = a[i];
            ExtensionPiece piece;
            // The order of the tests matters: `contains` guards the lookup on a const object, and
            // the string check guards `get`, which throws on another type. `rfind(..., 0) == 0`
            // means "starts with".
            if (!p.is_object() || !p.contains("image") || !p["image"].is_string() ||
                p["image"].get<std::string>().rfind("derived/", 0) != 0)
                return ctx.err(pat, "expected {\"image\": \"derived/NAME\", \"depth\": N}");
            piece.image = p["image"].get<std::string>();
            // With two pieces, the first must give a depth and the second may leave it out; a
            // depth that is given must be positive in either place.
            const bool last = i + 1 == a.size();
            if (p.contains("depth")) {
                if (!p["depth"].is_number() || !(p["depth"].get<double>() > 0) || !std::isfinite(p["depth"].get<double>()))
                    return ctx.err(pat + ".depth", "expected a positive number");
                piece.depth = p["depth"].get<double>();
            } else if (!last) {
                return ctx.err(pat + ".depth", "missing (only the last piece stretches to the view's edge)");
            }
            ext->sides[side].push_back(std::move(piece));
        }
    }
    l.extend = std::move(ext);
}

// Fills `l` field by field; absent fields keep the value it came with. After a valid type, a bad
// value marks the layer bad but reading goes on, so one load reports several mistakes. On false,
// `l` may be partly filled and should not be used.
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
    // The kind decides which further fields are asked for, and asking is what makes a key known:
    // "radius" on a text layer ends up reported as an unknown field.
    switch (l.kind) {
    case Layer::Kind::Image: {
        if (!f.has("image")) {
            f.fail("image", "missing");
        } else if (f.str("image", l.image)) {
            // The size test refuses a bare prefix: "noto/" is 5 characters long, so a name needs
            // at least one more.
            const bool noto = l.image.rfind("noto/", 0) == 0 && l.image.size() > 5;
            const bool art = l.image.rfind("art/", 0) == 0 && l.image.size() > 4;
            const bool derived = l.image.rfind("derived/", 0) == 0 && l.image.size() > 8;
            if (!noto && !art && !derived)
                f.fail("image", "expected an image key \"noto/NAME\", \"art/NAME\" or \"derived/NAME\"");
        }
        uint32_t tint = 0;
        // The tint is read into a local first, so that a missing or bad colour leaves `l.tint`
        // untouched.
        if (f.colour("tint", tint)) l.tint = tint;
        if (const json* e = f.get("extend")) parseExtension(ctx, *e, f.at("extend"), l);
        break;
    }
    case Layer::Kind::Text: {
        // Text starts out black; this must come before the "color" getter, which writes just when
        // the field is valid.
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
        if (std::string reach; f.str("reach", reach)) {
            if (reach == "sides") l.reach = Layer::Reach::Sides;
            else if (reach == "all") l.reach = Layer::Reach::All;
            else f.fail("reach", "expected \"sides\" or \"all\"");
        }
        break;
    case Layer::Kind::Ring:
        f.num("thickness", l.thickness, 0);
        f.colour("fill", l.fill);
        // An authored ring starts empty unless "progress" says otherwise, so the reset has to
        // precede the getter.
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
                // The path already includes "sweep", so the error is written directly and the
                // layer marked bad by hand; `fail` would put the layer's path in front again.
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
            // "alpha": [0, 1] becomes a sweep from 0 to 1 stored under "alpha".
            l.sweeps[it.key()] = Sweep{v[0].get<double>(), v[1].get<double>()};
        }
    }
    // Must follow all the getters, since any key not yet asked for counts as unknown. It stands
    // before the `ok` test so that a bad layer has its unknown fields named too.
    f.reportUnknown();
    if (!f.ok()) return false;
    // The key is listed once the whole layer has passed, so a rejected layer does not add its
    // picture to the content's images.
    if (l.kind == Layer::Kind::Image) addImage(ctx.images, l.image);
    return true;
}

}  // namespace lp::content
