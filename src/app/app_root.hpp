// AppRoot: the root of the game. It owns the screen sequence, the shared
// fields and every handler; each module of the game adds its handlers here.
#pragma once
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/content.hpp"
#include "engine/env.hpp"
#include "platform/platform.hpp"

namespace lp {

class AppRoot {
public:
    AppRoot(Env& env, const Layout& layout, Platform& platform, Trace* trace);
    ~AppRoot();
    AppRoot(const AppRoot&) = delete;
    AppRoot& operator=(const AppRoot&) = delete;

    // Launch: enters position 1 and runs its set-up.
    void launch();
    // The current screen position, 1 to 18.
    int currentPosition() const;
    // The shared fields by their names, for dumps ("count", "overlap", "shuffledDeck", ...).
    nlohmann::json dumpFields() const;

    struct State;  // the fields and handlers, defined in app/state.hpp
    State& state() { return *s_; }

private:
    std::unique_ptr<State> s_;
};

}  // namespace lp
