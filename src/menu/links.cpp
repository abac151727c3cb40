/*
 * Builds addresses as plain text and hands them to the platform's link opener.
 */
#include "menu/links.hpp"

namespace lp {

std::string storeLink(const std::string& id) { return "market://details?id=" + id; }

std::string reviewLink(const GameSettings& s) {
    if (s.storeEdition) return storeLink(LP_STORE_ID_SELF);
#ifdef __EMSCRIPTEN__
    return LP_WEB_REVIEW_URL;
#else
    return "appstream://" LP_APP_ID;
#endif
}

void openLink(const GameContext& g, const std::string& url) {
    // With no opener on the platform the request is dropped silently.
    if (g.platform.links) g.platform.links->open(url);
}

}  // namespace lp
