// boards.json: the boards of the catalogue, read with the content loader's checks
// (every field typed, errors as "FILE: FIELD.PATH: message"), then checked against
// the layouts and the sound catalogue.
#include <algorithm>
#include <set>

#include "engine/content_fields.hpp"
#include "puzzle/catalogue/catalogue.hpp"

namespace lp {

namespace {

using json = nlohmann::json;
using namespace content;

constexpr int kSlots = 11;       // slot letters A to K
constexpr int kMaxTile = 1000;
constexpr double kMaxSize = 1000;

// What a board's entry names, kept for the checks against the layouts once its position is known.
struct Named {
    std::string path, instance;
    std::string picture;  // the picture the instance must show (pieces), or empty
};
struct Entry {
    std::string path;
    // Once false it stays false: the entry still takes its place in the order, but parseBoards
    // leaves its board out of the catalogue.
    bool ok = true;
    // In the order of the file, with piece, target and shadow following each other; sorting the
    // board's slots does not reorder it.
    std::vector<Named> instances;
    std::vector<std::pair<std::string, std::string>> pictures;  // field path, image key
};

bool required(Fields& f, const std::string& key) {
    if (f.has(key)) return true;
    f.fail(key, "missing");
    return false;
}

// True only for a name that is present, a string and not empty; each other case has been reported
// by then, so callers need no message of their own.
bool requiredStr(Fields& f, const std::string& key, std::string& out) {
    if (!required(f, key) || !f.str(key, out)) return false;
    if (out.empty()) return f.fail(key, "expected a name"), false;
    return true;
}

// On failure `out` keeps the value it had, so the caller's default letter survives and the failure
// recorded in `f` has to stop the entry.
bool slotLetter(Fields& f, char& out) {
    std::string s;
    if (!f.str("slot", s)) return false;
    if (s.size() != 1 || s[0] < 'A' || s[0] >= 'A' + kSlots) return f.fail("slot", "expected a letter from A to K"), false;
    out = s[0];
    return true;
}

void checkSound(const Ctx& ctx, const BoardChecks& checks, const std::string& path, const std::string& sound) {
    // An empty knownSound means there is no sound catalogue to ask, and an empty name has nothing
    // to look up. The check only reports; it does not touch the entry's ok flag.
    if (checks.knownSound && !sound.empty() && !checks.knownSound(sound))
        ctx.err(path, "unknown sound " + quote(sound) + " (not in the sound catalogue)");
}

// One entry of "pieces": a dealt slot of `b`.
void parsePiece(const Ctx& ctx, const json& j, const std::string& path, size_t i, PuzzleDef& b, bool shadows,
                const BoardChecks& checks, Entry& e) {
    if (!j.is_object()) return ctx.err(path, "expected an object"), void(e.ok = false);
    Fields f(ctx, j, path);
    SlotDef s;
    // Without a "slot" field the letter follows the place in the array: entry 0 is A, entry 2 is
    // C. The cap keeps a long array from running through the character range; entry 11 and later
    // get 'L', which the check below refuses unless the entry names its own slot.
    s.letter = static_cast<char>('A' + std::min<size_t>(i, kSlots));
    if (f.has("slot")) slotLetter(f, s.letter);
    else if (i >= kSlots) f.fail("slot", "a board has at most 11 slots (A to K)");
    std::string picture;
    requiredStr(f, "picture", picture);
    if (requiredStr(f, "sound", s.sound)) checkSound(ctx, checks, f.at("sound"), s.sound);
    if (required(f, "place")) {
        const json* p = f.get("place");
        if (!p->is_array() || p->size() != 2 || !(*p)[0].is_number() || !(*p)[1].is_number())
            f.fail("place", "expected [X, Y]");
    }
    // Size, like place, is checked for its form and range only; neither value goes into the slot.
    double size = 0;
    f.num("size", size, 1, kMaxSize);
    f.reportUnknown();
    // One bad piece costs the whole board, but the caller goes on with the remaining pieces, so
    // one load reports the errors of them all.
    if (!f.ok()) return void(e.ok = false);
    // Letters index the slot arrays and make up the instance names, so they must be unique. Given
    // and default letters can meet: if entry 0 says "B", entry 1 without a slot is B as well and
    // ends here.
    if (b.slot(s.letter)) return ctx.err(f.at("slot"), "slot " + std::string(1, s.letter) + " is given twice"), void(e.ok = false);
    // The number in the names comes from the letter, not from the place in the array: slot C of
    // board 004 has drag004_2 and drop004_2, even when it is listed first.
    const std::string n = std::to_string(s.index());
    s.piece = "drag" + b.id + "_" + n;
    s.target = "drop" + b.id + "_" + n;
    if (shadows) s.shadow = "shadow" + b.id + "_" + n;
    // Only the piece has a picture to show; the empty string on target and shadow tells
    // checkLayout to look for the instance alone.
    e.instances.push_back({path, s.piece, picture});
    e.instances.push_back({path, s.target, ""});
    if (shadows) e.instances.push_back({path, s.shadow, ""});
    b.slots.push_back(s);
}

// One entry of a second stage's "preplaced": a slot of the first stage, shown placed.
void parsePreplaced(const Ctx& ctx, const json& j, const std::string& path, const PuzzleDef& first, PuzzleDef& b,
                    Entry& e) {
    if (!j.is_object()) return ctx.err(path, "expected an object"), void(e.ok = false);
    Fields f(ctx, j, path);
    SlotDef s;
    bool kept = false;
    if (required(f, "slot")) slotLetter(f, s.letter);
    f.boolean("kept", kept);
    f.reportUnknown();
    if (!f.ok()) return void(e.ok = false);
    const SlotDef* from = first.slot(s.letter);
    if (!from || from->preplaced)
        return ctx.err(f.at("slot"), "the first stage " + first.id + " deals no slot " + std::string(1, s.letter)),
               void(e.ok = false);
    // The pieces are parsed before this list, so a letter the second stage both deals and shows
    // placed is caught here too.
    if (b.slot(s.letter)) return ctx.err(f.at("slot"), "slot " + std::string(1, s.letter) + " is given twice"), void(e.ok = false);
    // Kept: the first stage's target stays on; else the stage shows a copy of its own.
    s.target = kept ? from->target : from->target + "n";
    // The name sound is taken over from the first stage, while `piece` stays empty: there is
    // nothing to drag, and bindSlots reads the empty name as a slot without a piece.
    s.sound = from->sound;
    s.preplaced = true;
    e.instances.push_back({path, s.target, ""});
    b.slots.push_back(s);
}

// One entry of "boards". `first` is the board this one would be the second stage of.
PuzzleDef parseBoard(const Ctx& ctx, const json& j, const std::string& path, const PuzzleDef* first,
                     std::set<std::string>& ids, std::set<int>& tiles, const BoardChecks& checks, Entry& e) {
    PuzzleDef b;
    e.path = path;
    // The blank board is still returned, since parseBoards pairs boards and entries by index.
    if (!j.is_object()) return ctx.err(path, "expected an object"), e.ok = false, b;
    Fields f(ctx, j, path);
    f.boolean("secondStage", b.secondStage);
    if (b.secondStage && !first) f.fail("secondStage", "a second stage follows the first stage of its board");
    // The id goes into the set even if the board fails later on, so a second use of it is reported
    // whatever becomes of the first.
    if (requiredStr(f, "id", b.id) && !ids.insert(b.id).second) f.fail("id", "board " + quote(b.id) + " is given twice");
    bool shadows = false;
    if (b.secondStage && first) {
        // A second stage has no "shadows" field of its own. A board's dealt slots all have shadows
        // or none do, so the first slot answers for the whole first stage.
        shadows = !first->slots.empty() && !first->slots.front().shadow.empty();
        b.tap = first->tap;
    } else {  // a first stage (also one wrongly marked second, so its fields are still checked)
        if (required(f, "tile") && f.whole("tile", b.tile, 1, kMaxTile) && !tiles.insert(b.tile).second)
            f.fail("tile", "tile " + std::to_string(b.tile) + " opens another board");
        if (f.str("name", b.name)) {
            const bool plain = !b.name.empty() && b.name.size() <= 32 &&
                               b.name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") == std::string::npos;
            // Names share the set with the ids; the "name:" prefix keeps a board named "004" from
            // clashing with the id "004".
            if (!plain) f.fail("name", "expected a plain name: small letters, digits and '-'");
            else if (!ids.insert("name:" + b.name).second) f.fail("name", "name " + quote(b.name) + " is given twice");
        }
        std::string key;
        // Pictures are only noted here and looked up in checkLayout, after the whole file has been
        // parsed.
        for (const char* k : {"tilePicture", "background"})
            if (requiredStr(f, k, key)) e.pictures.push_back({f.at(k), key});
        if (f.str("categoryPicture", key)) e.pictures.push_back({f.at("categoryPicture"), key});
        if (requiredStr(f, "category", b.categorySound)) checkSound(ctx, checks, f.at("category"), b.categorySound);
        // The colours are read for their checks alone and then discarded, as is the size below.
        uint32_t colour = 0;
        if (required(f, "tone")) f.colour("tone", colour);
        f.colour("rim", colour);
        double size = 0;
        if (required(f, "size")) f.num("size", size, 1, kMaxSize);
        f.boolean("shadows", shadows);
        std::string tap;
        // Without a "tap" field the board keeps the default, SpinAndSay.
        if (f.str("tap", tap)) {
            if (tap == "say") b.tap = TapStyle::SayOnly;
            else if (tap != "spinAndSay") f.fail("tap", "expected \"spinAndSay\" or \"say\"");
        }
    }
    const json* pieces = required(f, "pieces") ? f.array("pieces") : nullptr;
    if (pieces && pieces->empty()) f.fail("pieces", "expected one piece or more");
    if (pieces)
        for (size_t i = 0; i < pieces->size(); ++i)
            parsePiece(ctx, (*pieces)[i], index(f.at("pieces"), i), i, b, shadows, checks, e);
    if (b.secondStage && first) {
        if (const json* pre = f.array("preplaced"))
            for (size_t i = 0; i < pre->size(); ++i)
                parsePreplaced(ctx, (*pre)[i], index(f.at("preplaced"), i), *first, b, e);
    }
    // No list of allowed fields is passed in, so this comes after every field has been asked for.
    // A new field must be read above this line.
    f.reportUnknown();
    if (!f.ok()) e.ok = false;
    // The file may list slots in any order, but the slots and the deck are kept in letter order.
    // With C and A dealt and B shown placed, the slots become A, B, C and the deck "AC".
    std::sort(b.slots.begin(), b.slots.end(), [](const SlotDef& x, const SlotDef& y) { return x.letter < y.letter; });
    for (const SlotDef& s : b.slots)
        if (!s.preplaced) b.deck += s.letter;
    return b;
}

bool standsOn(const Layout& layout, const std::string& name, int position, const PlacedInstance** found) {
    // Both ends of an instance's span count. The name alone is not enough, as an instance may be
    // in the layout but not on this position.
    for (const auto& inst : layout.instances)
        if (inst.def.name == name && inst.first <= position && position <= inst.last) return *found = &inst, true;
    return false;
}

// Looks through all frames and down into the inline classes of children, so a picture seen on just
// one frame, or deep inside the clip, is enough.
bool shows(const ClipClass& cls, const std::string& picture) {
    for (const FrameDef& fr : cls.frames)
        for (const Layer& l : fr.layers)
            if (l.kind == Layer::Kind::Image && l.image == picture) return true;
    for (const ChildDef& c : cls.children)
        if (c.inlineClass && shows(*c.inlineClass, picture)) return true;
    return false;
}

// Each piece shows its picture, the pictures are in the layouts and the manifest gives the
// label. A board whose instances do not all stand on its position is not checked: its
// layout did not load, which the loader has said, and the menu keeps its tile shut.
void checkLayout(const Ctx& ctx, const Layout& layout, const PuzzleDef& b, const Entry& e) {
    const std::string again = " (tools/content/make-content writes the layouts from this file)";
    std::vector<const PlacedInstance*> found;
    for (const Named& n : e.instances) {
        const PlacedInstance* inst = nullptr;
        // Leaving at the first instance that is absent also means that past this loop `found` has
        // one entry for each of e.instances, in the same order, which the next loop relies on.
        if (!standsOn(layout, n.instance, b.position, &inst)) return;
        found.push_back(inst);
    }
    for (size_t i = 0; i < e.instances.size(); ++i) {
        const Named& n = e.instances[i];
        // An instance without an inline class has no frames to search here and counts as not
        // showing the picture.
        if (!n.picture.empty() && !(found[i]->def.inlineClass && shows(*found[i]->def.inlineClass, n.picture)))
            ctx.err(join(n.path, "picture"), n.instance + " does not show " + quote(n.picture) + again);
    }
    for (const auto& [path, key] : e.pictures)
        if (std::find(layout.images.begin(), layout.images.end(), key) == layout.images.end())
            ctx.err(path, "no picture " + quote(key) + " in the layouts" + again);
    // A second stage has an empty label, so there is nothing to compare with the manifest.
    if (!b.secondStage) {
        auto it = layout.labels.find(b.position);
        if (it == layout.labels.end() || it->second != b.label)
            ctx.err(join(e.path, "id"), "the manifest labels position " + std::to_string(b.position) + " " +
                                            (it == layout.labels.end() ? "nothing" : quote(it->second)) + ", not " +
                                            quote(b.label) + again);
    }
}

// "editions": {"store": ["001", ...]}: the boards an edition of the game carries (make-content
// writes that edition's content from them), each a first stage of this file, once.
void checkEditions(const Ctx& ctx, const json& editions, const std::vector<PuzzleDef>& boards) {
    // `boards` holds the rejected entries too, so an edition that lists a board with a bad field
    // gets no second error for it here.
    for (auto it = editions.begin(); it != editions.end(); ++it) {
        const std::string path = join("editions", it.key());
        if (!it->is_array()) {
            ctx.err(path, "expected an array of board ids");
            continue;
        }
        std::set<std::string> seen;
        for (size_t i = 0; i < it->size(); ++i) {
            const json& id = (*it)[i];
            // is_string has to come first, because get<std::string>() throws on any other type of
            // value.
            const bool known = id.is_string() && std::any_of(boards.begin(), boards.end(), [&](const PuzzleDef& b) {
                                   return !b.secondStage && b.id == id.get<std::string>();
                               });
            if (!known)
                ctx.err(index(path, i), "expected the id of a board of this file (not of a second stage)");
            else if (!seen.insert(id.get<std::string>()).second)
                ctx.err(index(path, i), "board " + quote(id.get<std::string>()) + " is listed twice");
        }
    }
}

}  // namespace

LoadReport parseBoards(const std::string& fileName, const std::string& jsonText, BoardCatalogue& out,
                       const BoardChecks& checks) {
    LoadReport rep;
    std::vector<std::string> images;
    std::vector<ClassRef> refs;
    const Ctx ctx{fileName, rep.errors, images, refs};
    // Emptied before anything can fail, so each early return below leaves a catalogue without
    // boards, not the previous one.
    out = BoardCatalogue();
    json j;
    if (!parseJson(ctx, jsonText, j)) return rep;
    if (!j.is_object()) return ctx.err("", "expected an object {\"boards\": [...]}"), rep;
    Fields f(ctx, j, "");
    // Optional, and checked for its form only; the value is not kept.
    if (const json* st = f.get("startSlot"); st && (!st->is_array() || st->size() != 2 || !(*st)[0].is_number() ||
                                                    !(*st)[1].is_number()))
        f.fail("startSlot", "expected [X, Y]");
    const json* a = required(f, "boards") ? f.array("boards") : nullptr;
    const json* editions = f.object("editions");
    f.reportUnknown();
    if (!a) return rep;

    std::vector<PuzzleDef> boards;
    std::vector<Entry> entries(a->size());
    std::set<std::string> ids;
    std::set<int> tiles;
    for (size_t i = 0; i < a->size(); ++i) {
        const PuzzleDef* first = nullptr;  // the board a second stage here would follow
        // `first` points into the vector that is about to grow. It is used only inside parseBoard,
        // which returns before push_back can move the boards; do not hold it any longer. After a
        // second stage it stays null, so a third stage is refused.
        if (i > 0 && !boards.back().secondStage) first = &boards.back();
        boards.push_back(parseBoard(ctx, (*a)[i], index("boards", i), first, ids, tiles, checks, entries[i]));
    }
    // A second stage stands or falls with its first stage.
    for (size_t i = 1; i < boards.size(); ++i)
        if (boards[i].secondStage && !entries[i - 1].ok) entries[i].ok = false;
    std::vector<size_t> dropped;
    for (size_t i = 0; i < entries.size(); ++i)
        if (!entries[i].ok) dropped.push_back(i);
    // Has to run before `boards` is moved from below.
    if (editions) checkEditions(ctx, *editions, boards);
    // Unlike `out`, this copy keeps the rejected entries, so index i means the same in `all` and
    // in `entries`. If entry 1 of three is bad, out.boards()[1] is entry 2.
    BoardCatalogue all(boards);  // every entry at its position, for the checks
    out = BoardCatalogue(std::move(boards), dropped);
    if (checks.layout) {
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].ok) checkLayout(ctx, *checks.layout, all.boards()[i], entries[i]);
        // The recorder's position counts rejected boards as well, so a bad entry does not set off
        // this error on top of its own. Three plain boards give 8, with or without a bad one among
        // them.
        if (checks.layout->positions != out.recorderPosition())
            ctx.err("boards", "\"Record our voices\" follows the boards at position " +
                                  std::to_string(out.recorderPosition()) + ", but the manifest has " +
                                  std::to_string(checks.layout->positions) + " positions");
    }
    return rep;
}

LoadReport loadBoards(const std::string& contentDir, BoardCatalogue& out, const BoardChecks& checks) {
    LoadReport rep;
    std::vector<std::string> images;
    std::vector<ClassRef> refs;
    const std::string file = "boards.json";
    const Ctx ctx{file, rep.errors, images, refs};
    // "content" and "content/" both lead to content/boards.json; an empty directory gives the bare
    // file name, not "/boards.json".
    const std::string dir = contentDir.empty() || contentDir.back() == '/' ? contentDir : contentDir + "/";
    std::string text;
    out = BoardCatalogue();
    // This report goes back only when reading fails; otherwise parseBoards starts one of its own.
    if (!readFile(ctx, dir + file, text)) return rep;
    return parseBoards(file, text, out, checks);
}

}  // namespace lp
