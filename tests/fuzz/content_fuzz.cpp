// Fuzz target: the content loader and the building of its instances.
// The input is a classes document and a layout document, split at the first NUL byte
// (without one, the whole input is the layout and the game's own classes are loaded).
// Loading never crashes; every instance the layout keeps is built, put on the stage
// and its timelines played for a few ticks.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/content.hpp"
#include "engine/env.hpp"

#ifndef LP_SOURCE_DIR
#define LP_SOURCE_DIR "."
#endif

namespace {

const std::string& gameClasses() {
    static const std::string text = [] {
        std::ifstream in(LP_SOURCE_DIR "/content/classes/game.json", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }();
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string in(reinterpret_cast<const char*>(data), size);
    const size_t nul = in.find('\0');
    const std::string classes = nul == std::string::npos ? gameClasses() : in.substr(0, nul);
    const std::string layoutText = nul == std::string::npos ? in : in.substr(nul + 1);

    lp::Env env;
    std::vector<std::string> images;
    lp::parseClasses("classes.json", classes, env, images);
    lp::Layout layout;
    lp::parseLayout("layout.json", layoutText, layout, env);
    for (const lp::PlacedInstance& inst : layout.instances) {
        lp::ClipPtr c = env.instantiate(inst.def);
        if (c) env.root()->addChild(c);
    }
    for (int i = 0; i < 3; ++i) env.tick();
    return 0;
}
