// Fingers from the window system to the game: X11 gives every new touch a new, ever larger
// finger id. A child's taps go on bursting balloons (a tap is a click only for small touch
// ids) however many touches came before.
#include <gtest/gtest.h>

#include "app/state.hpp"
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
    AppRoot::State& st = s.app().state();
    st.enterPosition(2);
    st.advance();  // the celebration after board 001
    ASSERT_EQ(st.position, 3);
    EventMapper mapper(1024, 768, false);
    mapper.setWindowSize(1024, 768);
    Checker look(s);
    SDL_FingerID next = 1000;  // touches made before, on the menu and the board
    int taps = 0;
    for (int waited = 0; st.count < 10 && waited < 800; ++waited) {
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
            EXPECT_EQ(st.count, taps) << "the tap with finger id " << next - 1 << " (touch " << out[0].touch.id
                                      << ") burst nothing";
            break;
        }
    }
    EXPECT_EQ(st.count, 10);
}

}  // namespace
}  // namespace lp::rel
