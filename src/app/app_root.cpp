#include "app/app_root.hpp"

namespace lp {

struct AppRoot::State {
    Env& env;
    const Layout& layout;
    Platform& platform;
    Trace* trace;
    int position = 1;
};

AppRoot::AppRoot(Env& env, const Layout& layout, Platform& platform, Trace* trace)
    : s_(new State{env, layout, platform, trace}) {}
AppRoot::~AppRoot() = default;
void AppRoot::launch() {}
int AppRoot::currentPosition() const { return s_->position; }
nlohmann::json AppRoot::dumpFields() const { return nlohmann::json::object(); }

}  // namespace lp
