// The credits panel, opened from the settings panel; its OK button closes it.
#pragma once
#include <vector>

#include "app/context/game_context.hpp"

namespace lp {

class CreditsPanel {
public:
    explicit CreditsPanel(GameContext& g) : g_(g) {}

    void setUp();  // its OK button's tap
    void show();
    void hide();
    bool shown() const;
    // Keyboard and switch play: its OK button.
    std::vector<ClipPtr> focusables() const;

private:
    void saveText();  // OK

    GameContext& g_;
};

}  // namespace lp
