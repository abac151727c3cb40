// AppRoot: the root of the game. It owns the shared context, the modules
// (menu, board play, recorder, celebration, lifecycle, keys) and the table from screen position
// to screen that the modules fill in, and it carries out the screen sequence.
#pragma once
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/context/game_context.hpp"
#include "app/context/game_settings.hpp"
#include "automation/trace.hpp"
#include "engine/content.hpp"
#include "engine/env.hpp"
#include "platform/platform.hpp"

namespace lp {

class MenuScreen;
class BoardPlay;
class Celebration;
class KeyboardFocus;
class BoardCatalogue;

class AppRoot {
public:
    AppRoot(Env& env, const Layout& layout, const BoardCatalogue& catalogue, Platform& platform, Trace* trace,
            GameSettings settings = {});
    ~AppRoot();
    AppRoot(const AppRoot&) = delete;
    AppRoot& operator=(const AppRoot&) = delete;

    // Launch: sets the volume the settings ask for, registers the lifecycle handlers,
    // enters position 1 and runs its set-up.
    void launch();
    // Whether menu tile `tile` opens a board of the catalogue (the others are locked).
    bool tileOpensBoard(int tile) const;
    // On the menu: opens tile `tile`'s board as an accepted tap on it does (--puzzle).
    void openTile(int tile);
    // The current screen position, 1 to 18.
    int currentPosition() const;
    // The positions the child may reach next from here, the likeliest first: from the menu the
    // boards of the tiles in view (nearest the centre first) and the menu's own panels; from
    // a board the screen its last placement leads to and the menu; from any other, the menu.
    std::vector<int> positionsAhead() const;
    // The package a position's pictures come in (a board's stages: its board's; a celebration,
    // the recorder: theirs; empty: the start's).
    std::string packageAt(int position) const;
    // While the menu shows: the tune's package and the celebration's, then every board's in tile order
    // (fetched while it is still).
    std::vector<std::string> packagesAhead() const;
    // The hidden panels that may open over this screen (the menu's settings card).
    std::vector<ClipPtr> panelsAhead() const;
    // The fields by their names, for dumps ("count", "overlap", "shuffledDeck", ...).
    nlohmann::json dumpFields() const;

    // The parts, for tests and tools that look inside a run.
    GameContext& context();
    MenuScreen& menu();
    BoardPlay& boards();
    Celebration& celebration();
    KeyboardFocus& focus();
    ScreenTable& screens();

    struct Parts;  // defined in app/app_root.cpp

private:
    std::unique_ptr<Parts> p_;
};

}  // namespace lp
