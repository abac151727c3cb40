// Fuzz target: the settings files' reader (little-puzzles.conf). Any bytes as a file's text:
// parsing never crashes, and no message nor --show-config line carries a control byte
// (each reaches a terminal as it is).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings/config_file.hpp"

namespace {
void clean(const std::string& line) {
    for (unsigned char c : line)
        if (c < 0x20 || c == 0x7f) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    lp::config::Settings settings;
    std::vector<std::string> messages;
    lp::config::parseConfig("/etc/xdg/little-puzzles/little-puzzles.conf", text, settings, messages);
    for (const std::string& m : messages) clean(m);
    for (const std::string& l : settings.describe()) clean(l);
    // The same text as one key's value from the command line.
    const size_t eq = text.find('=');
    if (eq != std::string_view::npos)
        if (auto why = settings.set(text.substr(0, eq), text.substr(eq + 1), {lp::config::kCommandLine}))
            clean(*why);
    for (const std::string& l : settings.describe()) clean(l);
    return 0;
}
