// Taps on placed targets: spin-and-say on boards 001 to 007, say-only in the scene.
#include "app/context/tween_specs.hpp"
#include "puzzle/board_play.hpp"

namespace lp {

void BoardPlay::spinTap(int slot) {
    ClipPtr target = f_.drop[slot];
    if (!target || target->alpha() != 1 || rotating_[slot]) return;
    rotating_[slot] = true;
    if (board_)
        if (const SlotDef* s = board_->slot(char('A' + slot))) g_.play(s->sound);
    // dropAonComplete .. dropKonComplete
    g_.env.tweens().start(target, turnTo(360, 1.5, Ease::SineInOut, [this, slot] { rotating_[slot] = false; }));
}

void BoardPlay::sayTap(int slot) {
    ClipPtr target = f_.drop[slot];
    if (!target || target->alpha() != 1 || !board_) return;
    if (const SlotDef* s = board_->slot(char('A' + slot))) g_.play(s->sound);
}

}  // namespace lp
