/*
 * Writes the shared fields into a dump record. Fields with a fixed name come from a table of name
 * and getter pairs, which dumpInto walks; the per-slot clips follow in a loop that builds their
 * names. Both write into the same JSON object, so a repeated name would replace the earlier value.
 */
#include "app/context/shared_fields.hpp"

#include "app/context/dump_table.hpp"

namespace lp {

namespace {

using F = SharedFields;
// The getters capture nothing, which lets them convert to the plain function pointers DumpField
// holds. An unset Difficulty is written as null.
const DumpField<F> kFields[] = {
    {"Difficulty", [](const F& f) { return f.Difficulty ? nlohmann::json(*f.Difficulty) : nlohmann::json(); }},
    {"overlap", [](const F& f) { return dumpVar(f.overlap); }},
    {"count", [](const F& f) { return nlohmann::json(f.count); }},
    {"failcounter", [](const F& f) { return nlohmann::json(f.failcounter); }},
    {"dragging", [](const F& f) { return dumpVar(f.dragging); }},
    {"delaytouch", [](const F& f) { return dumpNum(f.delaytouch); }},
    {"dragoffset", [](const F& f) { return dumpVar(f.dragoffset); }},
    {"musicPlaying", [](const F& f) { return nlohmann::json(f.musicPlaying); }},
    {"movingtouch", [](const F& f) { return nlohmann::json(f.movingtouch); }},
    {"difference", [](const F& f) { return dumpVar(f.difference); }},
    {"newdragposition", [](const F& f) { return dumpVar(f.newdragposition); }},
    {"shuffledDeck", [](const F& f) { return dumpClips(f.shuffledDeck); }},
    {"newWidth", [](const F& f) { return nlohmann::json(f.newWidth); }},
    {"newHeight", [](const F& f) { return nlohmann::json(f.newHeight); }},
    {"oldWidth", [](const F& f) { return nlohmann::json(f.oldWidth); }},
    {"oldHeight", [](const F& f) { return nlohmann::json(f.oldHeight); }},
    {"startdragx", [](const F& f) { return dumpVar(f.startdragx); }},
    {"startdragy", [](const F& f) { return dumpVar(f.startdragy); }},
    {"targetx", [](const F& f) { return dumpVar(f.targetx); }},
    {"targety", [](const F& f) { return dumpVar(f.targety); }},
    {"dragBounds", [](const F& f) {
         // Starts as an object so that an empty map is written as {} and not null; each entry
         // becomes an array of x, y, width and height.
         nlohmann::json bounds = nlohmann::json::object();
         for (const auto& [k, b] : f.dragBounds) bounds[k] = {dumpNum(b.x), dumpNum(b.y), dumpNum(b.w), dumpNum(b.h)};
         return bounds;
     }},
};

}  // namespace

void SharedFields::dump(nlohmann::json& out) const {
    dumpInto(out, *this, kFields);
    // The slot bindings, one field per letter: dragA, dropA, dropBshadow ...
    for (int i = 0; i < kSlots; ++i) {
        // Slot 2 gives the letter C, hence dragC, dropC and dropCshadow. Slot 0 gets no shadow
        // field.
        const std::string L(1, static_cast<char>('A' + i));
        out["drag" + L] = dumpClip(drag[i]);
        out["drop" + L] = dumpClip(drop[i]);
        if (i > 0) out["drop" + L + "shadow"] = dumpClip(shadow[i]);
    }
}

}  // namespace lp
