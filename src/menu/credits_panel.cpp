/*
 * The panel's state is the credits clip's own visibility, looked up by name on each use; without
 * that clip, showing and hiding do nothing and the panel counts as hidden.
 */
#include "menu/credits_panel.hpp"

namespace lp {

void CreditsPanel::setUp() {
    if (ClipPtr credits = g_.named("credits"))
        if (ClipPtr ok = credits->find("creditsokbtn")) ok->on("touchTap", "saveText", [this](Event&) { saveText(); });
}

void CreditsPanel::show() {
    if (ClipPtr c = g_.named("credits")) c->setVisible(true);
}

void CreditsPanel::hide() {
    if (ClipPtr c = g_.named("credits")) c->setVisible(false);
}

bool CreditsPanel::shown() const {
    ClipPtr c = g_.named("credits");
    return c && c->visible();
}

// Lists the button even while the panel is hidden; shown() is the separate test for that.
std::vector<ClipPtr> CreditsPanel::focusables() const {
    std::vector<ClipPtr> out;
    if (ClipPtr credits = g_.named("credits"))
        if (ClipPtr ok = credits->find("creditsokbtn")) out.push_back(ok);
    return out;
}

void CreditsPanel::saveText() {
    g_.play(g_.sounds.field("buttonSound"));
    hide();
}

}  // namespace lp
