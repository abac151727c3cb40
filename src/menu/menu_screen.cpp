// The menu's set-up, run on every entry to position 1 (at launch and after Home).
#include "menu/menu_screen.hpp"

#include "app/context/dump_table.hpp"

namespace lp {

void MenuScreen::serve(ScreenTable& screens) {
    Screen& s = screens[1];
    s.enter = [this] { setUp(); };
    s.leave = [this] { g_.dropWait(kTileWait); };  // a board still on its way opens no more
    s.focusables = [this] { return focusables(); };
    s.focused = [this](const ClipPtr& c) { reveal(c); };
    s.choose = [this](const ClipPtr& c) { choose(c); };
}

void MenuScreen::setUp() {
    // Low quality; show-all scaling and top alignment are the shell's.
    if (g_.platform.device) g_.platform.device->setQuality(Quality::Low);
    // The tune's package may still be on its way (a browser's): it starts when it came.
    const bool tuneAtHand = g_.atHand({kMusicPackage});
    if (tuneAtHand) music = g_.platform.audio ? g_.platform.audio->loadMusic("music.mp3") : false;  // created anew
    stripSetup();
    tilesSetup();
    g_.fields.dragging = false;
    g_.fields.delaytouch = 500;
    g_.fields.count = 0;
    g_.fields.failcounter = 0;
    g_.fields.dragoffset = 3;
    credits_.hide();
    settings_.hide();
    gate_.close();  // Home took it off the screen with everything else
    setStripReference();
    // The sound catalogue in the voice chosen, then the other settings.
    choices_.voice.load();
    choices_.voice.createCatalogue();
    choices_.load();  // the difficulty and its label, the toggles, the scan
    if (!introsoundplayed) {
        g_.play(g_.sounds.field("chooseSound"));
        introsoundplayed = true;
    } else {
        g_.play(g_.sounds.field("chooseSound2"));
    }
    if (tuneAtHand)
        g_.startMusic();  // music = off: never
    else
        g_.whenReady({kMusicPackage}, "music", [this] {
            if (g_.position() != 1) return;
            music = g_.platform.audio ? g_.platform.audio->loadMusic("music.mp3") : false;
            g_.startMusic();
        });
    holdButtonSetup(Settings);
    settings_.setUp();
    credits_.setUp();
    holdButtonSetup(Upgrade);
    holdButtonSetup(MoreApps);
    holdButtonSetup(MoreApps2);
    if (g_.takeVoicePageOnEntry()) settings_.openVoicePage();  // back from the recorder
}

void MenuScreen::dump(nlohmann::json& out) const {
    static const DumpField<MenuScreen> kFields[] = {
        {"introsoundplayed", [](const MenuScreen& m) { return nlohmann::json(m.introsoundplayed); }},
        {"music", [](const MenuScreen& m) { return dumpVar(m.music); }},
        {"isDragging", [](const MenuScreen& m) { return nlohmann::json(m.isDragging_); }},
        {"positionX", [](const MenuScreen& m) { return dumpVar(m.positionX); }},
        {"positionXmove", [](const MenuScreen& m) { return dumpVar(m.positionXmove); }},
        {"velocity", [](const MenuScreen& m) { return dumpPoint(m.velocity); }},
        {"previousv", [](const MenuScreen& m) { return dumpPoint(m.previousv); }},
        {"friction", [](const MenuScreen& m) { return dumpNum(m.friction); }},
        {"dragposition", [](const MenuScreen& m) { return dumpVar(m.dragposition); }},
        {"fl_DragBounds", [](const MenuScreen& m) {
             const Rect& r = m.fl_DragBounds;
             return nlohmann::json{r.x, r.y, r.w, r.h};
         }},
    };
    dumpInto(out, *this, kFields);
}

}  // namespace lp
