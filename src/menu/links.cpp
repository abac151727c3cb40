#include "menu/links.hpp"

namespace lp {

std::string storeLink(const std::string& id) { return "market://details?id=" + id; }

void openLink(const GameContext& g, const std::string& url) {
    if (g.platform.links) g.platform.links->open(url);
}

}  // namespace lp
