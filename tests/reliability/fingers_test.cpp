// Fingers from the window system to the game: X11 gives every new touch a new, ever larger
// finger id, and a finger held when the window loses the focus may never be reported lifted.
#include <gtest/gtest.h>

#include "app/app_root.hpp"
#include "app/context/game_context.hpp"
#include "puzzle/catalogue/catalogue.hpp"
#include "monkey.hpp"
#include "platform/sdl/sdl_internal.hpp"
#include "proc.hpp"

namespace lp::rel {
namespace {

SDL_Event finger(uint32_t type, SDL_FingerID id, Point stage) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 3;
    e.tfinger.fingerId = id;
    e.tfinger.x = static_cast<float>(stage.x / 1024);
    e.tfinger.y = static_cast<float>(stage.y / 768);
    return e;
}

TEST(Fingers, TapsBurstBalloonsWhateverIdsTheSystemGivesTheFingers) {
    Game g(dataDir(), 8);
    Session& s = *g.session;
    GameContext& st = s.app().context();
    st.goToPosition(2);
    st.goToNextPosition();  // the celebration after board 001
    ASSERT_EQ(st.position(), 3);
    EventMapper mapper(1024, 768, false);
    mapper.setWindowSize(1024, 768);
    Checker look(s);
    SDL_FingerID next = 1000;  // touches made before, on the menu and the board
    int taps = 0;
    for (int waited = 0; st.fields.count < 10 && waited < 800; ++waited) {
        s.tick();
        for (const ClipPtr& b : std::vector<ClipPtr>(s.env().root()->children())) {
            if (b->cls().name != "Balloon" || b->currentFrame() >= 11) continue;
            const auto at = look.reachablePoint(b);
            if (!at) continue;
            std::vector<ShellEvent> out;
            mapper.map(finger(SDL_FINGERDOWN, next, *at), out);
            mapper.map(finger(SDL_FINGERUP, next, *at), out);
            ++next;
            ASSERT_EQ(out.size(), 2u);
            for (const ShellEvent& e : out) s.touch(e.touch);
            ++taps;
            EXPECT_EQ(st.fields.count, taps) << "the tap with finger id " << next - 1 << " (touch " << out[0].touch.id
                                      << ") burst nothing";
            break;
        }
    }
    EXPECT_EQ(st.fields.count, 10);
}

SDL_Event focusLost() {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    return e;
}

// Delivers what the shell made of SDL's events to the game, as the live loop does.
void deliver(Session& s, const std::vector<ShellEvent>& out) {
    for (const ShellEvent& e : out) {
        if (e.kind == ShellEvent::Kind::Touch) s.touch(e.touch);
        if (e.kind == ShellEvent::Kind::Deactivate) s.deactivate();
        if (e.kind == ShellEvent::Kind::Activate) s.activate();
    }
}

// The window loses the focus while a finger carries a piece, and the finger's end never
// comes: the drag ends with the focus, and a second later a new finger picks the piece up.
TEST(Fingers, AFingerHeldWhenTheFocusGoesNeverLeavesThePieceStuck) {
    Game g(dataDir(), 9);
    Session& s = *g.session;
    GameContext& st = s.app().context();
    st.goToPosition(2);
    EventMapper mapper(1024, 768, false);
    mapper.setWindowSize(1024, 768);
    Checker look(s);
    const ClipPtr front = st.fields.shuffledDeck.front();
    const auto at = look.reachablePoint(front);
    ASSERT_TRUE(at);
    std::vector<ShellEvent> out;
    mapper.map(finger(SDL_FINGERDOWN, 77, *at), out);
    for (int k = 1; k <= 10; ++k) mapper.map(finger(SDL_FINGERMOTION, 77, {at->x + 12 * k, at->y - 15 * k}), out);
    deliver(s, out);
    ASSERT_TRUE(st.fields.dragging.isTrue());
    ASSERT_TRUE(s.env().isDragged(front.get()));
    out.clear();
    mapper.map(focusLost(), out);
    deliver(s, out);
    s.env().advance(70);  // past the shield of the failed drop
    EXPECT_EQ(s.env().activeTouches(), 0u) << "the finger held when the focus went is still down";
    EXPECT_FALSE(st.fields.dragging.isTrue());
    out.clear();
    mapper.map(finger(SDL_FINGERUP, 77, *at), out);  // the end, late, if it comes at all
    EXPECT_TRUE(out.empty());
    // Back in the game, a new finger picks the piece up again.
    SDL_Event gained = focusLost();
    gained.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    mapper.map(gained, out);
    const auto again = look.reachablePoint(front);
    ASSERT_TRUE(again);
    mapper.map(finger(SDL_FINGERDOWN, 78, *again), out);
    deliver(s, out);
    EXPECT_TRUE(s.env().isDragged(front.get()));
}

}  // namespace
}  // namespace lp::rel
