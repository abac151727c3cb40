// Taps on placed targets: spin-and-say on boards 001 to 007, say-only in the scene.
#include "app/state.hpp"
#include "app/tween_specs.hpp"

namespace lp {

void AppRoot::State::spinTap(int slot) {
    ClipPtr target = drop[slot];
    if (!target || target->alpha() != 1 || rotating[slot]) return;
    rotating[slot] = true;
    if (board)
        if (const SlotDef* s = board->slot(char('A' + slot))) play(s->sound);
    // dropAonComplete .. dropKonComplete
    env.tweens().start(target, turnTo(360, 1.5, Ease::SineInOut, [this, slot] { rotating[slot] = false; }));
}

void AppRoot::State::sayTap(int slot) {
    ClipPtr target = drop[slot];
    if (!target || target->alpha() != 1 || !board) return;
    if (const SlotDef* s = board->slot(char('A' + slot))) play(s->sound);
}

}  // namespace lp
