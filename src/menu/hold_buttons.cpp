// Hold-to-open buttons: a press runs the tip clip; only when it reaches its
// frame 181 with the finger still down does the button act.
#include "menu/links.hpp"
#include "menu/menu_screen.hpp"

namespace lp {

namespace {

struct HoldButtonDef {
    const char* button;
    const char* tip;
    const char* prefix;  // handler names: PREFIX_PressBeginHandler, PREFIX_PressEndHandler
    const char* link;    // store identifier, or null for the settings panel
};

const HoldButtonDef kButtons[] = {
    {"Settings_btn", "tipSettings", "Settings", nullptr},
    {"Upgrade_btn", "tipFull", "Upgrade", LP_STORE_ID_FULL},
    {"MoreApps_btn", "tipMoreApps", "MoreApps", LP_STORE_ID_MOREAPPS1},
    {"MoreApps_btn2", "tipMoreApps2", "MoreApps2", LP_STORE_ID_MOREAPPS2},
};

}  // namespace

void MenuScreen::holdButtonSetup(HoldButton which) {
    const HoldButtonDef& h = kButtons[which];
    ClipPtr button = g_.named(h.button);
    ClipPtr tip = g_.named(h.tip);
    if (!button || !tip) {
        g_.log(std::string("menu content lacks ") + (button ? h.tip : h.button));
        return;
    }
    // The full edition has no store to go to; store-buttons = off: no way to the store at all.
    if (h.link && (!g_.settings.storeEdition || !g_.settings.storeButtons)) {
        button->setVisible(false);
        return;
    }
    const std::string prefix = h.prefix;
    std::weak_ptr<Clip> weakTip = tip;
    button->on("touchBegin", prefix + "_PressBeginHandler", [this, weakTip](Event&) {
        if (ClipPtr t = weakTip.lock(); t && g_.position() == 1) t->gotoAndPlay(2);
    });
    auto end = [weakTip](Event&) {
        if (ClipPtr t = weakTip.lock()) t->gotoAndStop(1);
    };
    for (const char* type : {"touchEnd", "touchOut", "touchRollOut"}) button->on(type, prefix + "_PressEndHandler", end);
    // The tip's last frame sends it back to rest and then asks for the action.
    const char* link = h.link;
    tip->on("tipAction", "tipAction", [this, link](Event&) { gate_.pass([this, link] { act(link); }); });
    tip->gotoAndStop(1);
}

void MenuScreen::act(const char* link) {
    if (link)
        openLink(g_, storeLink(link));
    else
        settings_.open();
}

}  // namespace lp
