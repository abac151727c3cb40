// The links the menu hands over to the device: an app's page in the store, the
// privacy notice. The platform logs and traces each one.
#pragma once
#include <string>

#include "app/context/game_context.hpp"

namespace lp {

// The store address of an app: "market://details?id=ID".
std::string storeLink(const std::string& id);
// What Review opens: in the store edition this app's listing in the store; in the full
// one the game's page in the software centre ("appstream://ID"), or in the browser the
// review address the build was given ("" when it was given none: Review is not shown).
std::string reviewLink(const GameSettings& s);
void openLink(const GameContext& g, const std::string& url);

}  // namespace lp
