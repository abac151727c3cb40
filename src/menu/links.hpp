// The links the menu hands over to the device: an app's page in the store, the
// privacy notice. The platform logs and traces each one.
#pragma once
#include <string>

#include "app/context/game_context.hpp"

namespace lp {

// The store address of an app: "market://details?id=ID".
std::string storeLink(const std::string& id);
void openLink(const GameContext& g, const std::string& url);

}  // namespace lp
