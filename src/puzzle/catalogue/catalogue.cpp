/*
 * Turns an ordered list of boards into screen positions and the names that hang on them, then
 * answers lookups by linear search. The constructor works in one pass, because a board's place
 * depends on the entry before it and its tap names on the last first stage seen. Lookups that find
 * nothing return null; the others return a pointer into the catalogue's own vector, so it must not
 * be kept once the catalogue is assigned anew.
 */
#include "puzzle/catalogue/catalogue.hpp"

#include <algorithm>

namespace lp {
namespace {

std::string tapKey(char letter, const std::string& id) { return std::string("drop") + letter + "_Soundtap" + id; }

}  // namespace

BoardCatalogue::BoardCatalogue(std::vector<PuzzleDef> boards, const std::vector<size_t>& dropped) {
    // A plain board, then a first stage with its second stage, get 2, 4 and 5: the celebrations
    // fall on 3 and 6, and next ends at 7.
    int next = 2;  // where the next board stands
    const std::string* firstId = nullptr;
    for (size_t i = 0; i < boards.size(); ++i) {
        PuzzleDef& b = boards[i];
        if (b.secondStage && i > 0) {
            b.position = boards[i - 1].position + 1;
        } else {
            b.secondStage = false;
            b.position = next;
            // The first pass always comes through here, so firstId is set before it is read. It
            // points into boards, which must not grow or shrink during the loop.
            firstId = &b.id;
        }
        const bool followed = i + 1 < boards.size() && boards[i + 1].secondStage;
        if (!followed) next = b.position + 2;  // its celebration, then the next board
        b.next = b.position + 1;
        b.label = b.secondStage ? "" : "F" + b.id;
        // A dealt slot's tap carries the first stage's id, a slot shown placed its own stage's.
        for (SlotDef& s : b.slots) s.tapHandler = tapKey(s.letter, s.preplaced ? b.id : *firstId);
    }
    recorder_ = next;
    for (size_t i = 0; i < boards.size(); ++i)
        if (std::find(dropped.begin(), dropped.end(), i) == dropped.end()) boards_.push_back(std::move(boards[i]));
}

const PuzzleDef* BoardCatalogue::boardAtPosition(int position) const {
    for (const auto& b : boards_)
        if (b.position == position) return &b;
    return nullptr;
}

const PuzzleDef* BoardCatalogue::boardForTile(int tile) const {
    for (const auto& b : boards_)
        if (b.tile == tile && tile > 0) return &b;
    // Second stages carry tile 0, so the test for tile > 0 keeps a lookup of 0 from finding one.
    return nullptr;
}

const PuzzleDef* BoardCatalogue::boardNamed(std::string_view name) const {
    for (const auto& b : boards_)
        if (!b.secondStage && !b.name.empty() && b.name == name) return &b;
    return nullptr;
}

bool BoardCatalogue::isCelebration(int position) const {
    const PuzzleDef* before = boardAtPosition(position - 1);
    return before && !boardAtPosition(position) && position < recorder_;
}

const SlotDef* PuzzleDef::slot(char letter) const {
    for (const auto& s : slots)
        if (s.letter == letter) return &s;
    return nullptr;
}

std::string PuzzleDef::key(Handler h, char letter) const {
    const std::string L(1, letter);
    const std::string suffix = id == "001" ? "" : id;
    switch (h) {
    case Handler::DragBegin: return "drag" + L + "_Touch" + id + "BeginHandler";
    case Handler::DragEnd: return "drag" + L + "_Touch" + id + "EndHandler";
    case Handler::DragMove: return "drag" + L + "_onTouch" + id + "Move";
    case Handler::DragBounds: return "drag" + L + id + "_DragBounds";
    case Handler::TargetTap: {
        // The slot is asked first because a second stage's dealt slot answers to the first stage's
        // id, not to this board's.
        const SlotDef* s = slot(letter);
        return s ? s->tapHandler : tapKey(letter, id);
    }
    case Handler::Home: return "HomeHandler" + suffix;
    case Handler::UpdateArrow: return "updateArrow" + suffix;
    case Handler::DelayedNoTouch: return "delayedNoTouch" + id;
    }
    return {};
}

}  // namespace lp
