// Screens as the game draws them: the binary replays a short script headless,
// takes screenshots, and the pixels are checked where a child or a parent looks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "stage_raster.hpp"

namespace lp::test {
namespace {

namespace fs = std::filesystem;

class Screens : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("lp-screens-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "store");
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(dir_);
    }
    // Replays `script` (its screenshot lines name files in the test's folder) and returns the exit status.
    // `env` and `args` go before and after the binary's own.
    int replay(const std::string& script, const std::string& env = "", const std::string& args = "") {
        const fs::path file = dir_ / "run.lps";
        std::ofstream(file) << script;
        const std::string cmd = "cd '" + dir_.string() + "' && SDL_AUDIODRIVER=dummy " + env + " LITTLE_PUZZLES_DATA='" LP_DATA_DIR
                                "' '" LP_GAME_BINARY "' --headless --seed 7 --data-dir store --replay run.lps " + args +
                                " > run.log 2>&1";
        return std::system(cmd.c_str());
    }
    Picture shot(const std::string& name) {
        Picture p = loadPicture((dir_ / name).string());
        EXPECT_TRUE(p.ok()) << "no screenshot " << (dir_ / name);
        return p;
    }
    fs::path dir_;
};

// Share of a picture's opaque pixels, drawn at (x, y) size (w, h) on the stage,
// whose colour shows on the screenshot (within `tol` a channel).
double pictureShows(const Picture& screen, const Picture& pic, int x, int y, int w, int h, int tol = 40) {
    size_t opaque = 0, same = 0;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const uint8_t* p = pic.at(i * pic.w / w, j * pic.h / h);
            if (p[3] < 255 || x + i >= screen.w || y + j >= screen.h) continue;
            ++opaque;
            const uint8_t* s = screen.at(x + i, y + j);
            same += std::abs(s[0] - p[0]) <= tol && std::abs(s[1] - p[1]) <= tol && std::abs(s[2] - p[2]) <= tol;
        }
    return opaque ? double(same) / opaque : 0;
}

// Mean brightness (0..255) of a square on the screenshot.
double brightness(const Picture& s, int cx, int cy, int half) {
    double sum = 0;
    int n = 0;
    for (int y = cy - half; y < cy + half; ++y)
        for (int x = cx - half; x < cx + half; ++x) {
            const uint8_t* p = s.at(x, y);
            sum += 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
            ++n;
        }
    return sum / n;
}

// Board 001 played to its end (seed 7 deals the pieces in this order).
const char* kPlayBoard001 = R"(wait 300
tap @option1
wait 300
down 1 @startMC
move 1 @drop001_4 400
up 1
wait 100
down 1 @startMC
move 1 @drop001_5 400
up 1
wait 100
down 1 @startMC
move 1 @drop001_0 400
up 1
wait 100
down 1 @startMC
move 1 @drop001_3 400
up 1
wait 100
down 1 @startMC
move 1 @drop001_1 400
up 1
wait 100
down 1 @startMC
move 1 @drop001_2 400
up 1
wait 500
)";

TEST_F(Screens, HomeShowsOnTheCelebration) {
    ASSERT_EQ(replay(std::string(kPlayBoard001) + "dump\nscreenshot celebration.png\n"), 0);
    const Picture s = shot("celebration.png");
    const Picture home = loadPicture(LP_DATA_DIR "/art/art/home.png");
    ASSERT_TRUE(s.ok() && home.ok());
    // Home_btn: 96 px, centred at (64, 64); the balloons are still below the screen.
    EXPECT_GE(pictureShows(s, home, 16, 16, 96, 96), 0.9) << "Home is not seen at the top left of the celebration";
}

// At every window shape the scene reaches every edge: with the frame cleared to magenta first
// (a colour no art uses), no magenta pixel is left on the menu, a board of each scene or the
// celebration; and Home shows whole in the window's top-left corner.
TEST_F(Screens, EveryWindowShapeIsFilledToItsEdges) {
    std::string script = std::string("wait 500\nscreenshot menu.png\n") + kPlayBoard001 +
                         "screenshot celebration.png\ntap @Home_btn\nwait 500\n";
    const int boards = 8;  // tiles 1..8: one board of each scene
    for (int t = 1; t <= boards; ++t)
        script += "tap @option" + std::to_string(t) + "\nwait 800\nscreenshot board" + std::to_string(t) +
                  ".png\ntap @Home_btn\nwait 500\n";
    const Picture home = loadPicture(LP_DATA_DIR "/art/art/home.png");
    ASSERT_TRUE(home.ok());
    struct Size { int w, h; };
    for (const Size z : {Size{1024, 768}, Size{1280, 800}, Size{1920, 1080}, Size{2340, 1080}, Size{768, 1024},
                         Size{1200, 1920}}) {
        const std::string size = std::to_string(z.w) + "x" + std::to_string(z.h);
        SCOPED_TRACE(size);
        ASSERT_EQ(replay(script, "LITTLE_PUZZLES_TEST_CLEAR=ff00ff", "--window " + size), 0);
        std::vector<std::string> names = {"menu.png", "celebration.png"};
        for (int t = 1; t <= boards; ++t) names.push_back("board" + std::to_string(t) + ".png");
        for (const std::string& n : names) {
            const Picture s = shot(n);
            ASSERT_TRUE(s.ok());
            ASSERT_EQ(s.w, z.w);
            ASSERT_EQ(s.h, z.h);
            size_t magenta = 0;
            int firstX = -1, firstY = -1;
            for (int y = 0; y < s.h; ++y)
                for (int x = 0; x < s.w; ++x) {
                    const uint8_t* p = s.at(x, y);
                    if (p[0] == 255 && p[1] == 0 && p[2] == 255 && magenta++ == 0) firstX = x, firstY = y;
                }
            EXPECT_EQ(magenta, 0u) << n << ": unpainted pixels, the first at " << firstX << "," << firstY;
            if (n == "menu.png") continue;
            // Home: 96 stage px at (64, 64) from the window's corner, grown so it shows at least 72 px.
            const double scale = std::min(z.w / 1024.0, z.h / 768.0), k = std::max(1.0, 72 / (96 * scale));
            const int side = int(std::lround(96 * k * scale)), at = int(std::lround(16 * k * scale));
            EXPECT_LE(at + side, 160) << n;
            EXPECT_GE(pictureShows(s, home, at, at, side, side), 0.85) << n << ": Home is not whole in the corner";
        }
    }
}

TEST_F(Screens, MenuDimsUnderAnOpenPanel) {
    ASSERT_EQ(replay("wait 500\nscreenshot closed.png\nhold @Settings_btn 3200\nwait 300\nscreenshot settings.png\n"
                     "tap @Credits_btn\nwait 300\nscreenshot credits.png\n"), 0);
    const Picture closed = shot("closed.png"), settings = shot("settings.png"), credits = shot("credits.png");
    ASSERT_TRUE(closed.ok() && settings.ok() && credits.ok());
    struct { const char* name; int x, y; } buttons[] = {
        {"Settings_btn", 960, 60}, {"Upgrade_btn", 960, 706}, {"MoreApps_btn", 64, 706}, {"MoreApps_btn2", 176, 706}};
    for (const auto& b : buttons) {
        const double lit = brightness(closed, b.x, b.y, 30);
        EXPECT_LE(brightness(settings, b.x, b.y, 30), 0.8 * lit) << b.name << " stays bright above the settings panel";
        EXPECT_LE(brightness(credits, b.x, b.y, 30), 0.8 * lit) << b.name << " stays bright above the credits panel";
    }
}

TEST_F(Screens, DifficultyLabelHasNoEmptyPill) {
    ASSERT_EQ(replay("wait 500\nscreenshot easy.png\nhold @Settings_btn 3200\nwait 300\ntap @NormalCheckbox\n"
                     "tap @okbtn\nwait 300\nscreenshot normal.png\n"), 0);
    const Picture easy = shot("easy.png"), normal = shot("normal.png");
    ASSERT_TRUE(easy.ok() && normal.ok());
    const uint8_t cream[3] = {0xff, 0xf8, 0xe6};
    auto isCream = [&](const uint8_t* p, int tol) {
        return std::abs(p[0] - cream[0]) <= tol && std::abs(p[1] - cream[1]) <= tol && std::abs(p[2] - cream[2]) <= tol;
    };
    // Where the label stands (a 340 x 60 pill centred on it).
    StageRaster content(LP_DATA_DIR);
    int cx = -1, cy = -1;
    for (const PlacedInstance& p : content.layout().instances)
        if (p.def.name == "textDifficultyBack") cx = static_cast<int>(p.def.x), cy = static_cast<int>(p.def.y);
    ASSERT_GE(cx, 170) << "no textDifficultyBack on the menu";
    // Easy: the pill's left end, beside its text, is wholly cream: nothing shows through it.
    size_t n = 0, solid = 0;
    for (int y = cy - 15; y < cy + 15; ++y)
        for (int x = cx - 138; x < cx - 90; ++x) ++n, solid += isCream(easy.at(x, y), 3);
    EXPECT_EQ(solid, n) << "the difficulty pill lets the sky or the cloud show through";
    // Normal: no label, and no pill either.
    size_t pill = 0, all = 0;
    for (int y = cy - 30; y < cy + 30; ++y)
        for (int x = cx - 170; x < cx + 170; ++x) ++all, pill += isCream(normal.at(x, y), 6);
    EXPECT_LT(double(pill) / all, 0.01) << "an empty pill shows in Normal (" << pill << " cream pixels)";
}

// A miss: a piece dropped on the wrong target goes back, and what shows beside
// the tray is no prize: the pixels that change there are the miss's own (it
// shows), and none of them gold (a star, the sign of "well done"). The square
// looked at starts right of the tray, where the lemon going back never comes.
TEST_F(Screens, AMissShowsNoStar) {
    // seed 7 deals the lemon first (drop001_4's piece), so the apple's place is wrong
    ASSERT_EQ(replay("wait 300\ntap @option1\nwait 300\nscreenshot before.png\ndown 1 @startMC\n"
                     "move 1 @drop001_0 400\nup 1\nwait 100\nscreenshot miss100.png\nwait 200\n"
                     "screenshot miss300.png\n"), 0);
    const Picture before = shot("before.png");
    ASSERT_TRUE(before.ok());
    StageRaster content(LP_DATA_DIR);
    int bx = -1, by = -1;
    for (const PlacedInstance& p : content.layout().instances)
        if (p.def.name == "bounceMC" && p.first <= 2 && p.last >= 2) bx = int(p.def.x), by = int(p.def.y);
    ASSERT_GE(bx, 0) << "board 001 has no bounceMC";
    for (const char* name : {"miss100.png", "miss300.png"}) {
        const bool early = name == std::string("miss100.png");
        const Picture s = shot(name);
        ASSERT_TRUE(s.ok());
        size_t changed = 0, gold = 0;
        for (int y = std::max(0, by - 70); y < std::min(s.h, by + 70); ++y)
            for (int x = std::max(0, bx - 40); x < std::min(s.w, bx + 70); ++x) {
                const uint8_t *p = s.at(x, y), *q = before.at(x, y);
                if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) <= 45) continue;
                ++changed;
                gold += p[0] > 200 && p[1] > 140 && p[0] - p[2] > 110;
            }
        if (early) {
            EXPECT_GT(changed, 800u) << name << ": nothing shows beside the tray after a miss";
        }
        EXPECT_LE(gold, changed / 100) << name << ": " << gold << " of the " << changed
                                       << " pixels that change beside the tray are gold";
    }
}

bool near(const uint8_t* p, uint32_t rgb, int tol) {
    return std::abs(p[0] - int(rgb >> 16 & 255)) <= tol && std::abs(p[1] - int(rgb >> 8 & 255)) <= tol &&
           std::abs(p[2] - int(rgb & 255)) <= tol;
}

// A hold button's ring, nearly full, shows whole: its colour is there all round
// the button, and none of it touches the screen's edge (a ring cut by the edge does).
// The store edition's buttons too, in its build (ctest store.screens.hold_rings).
TEST_F(Screens, HoldRingsStayWholeOnTheScreen) {
    struct { const char* button; uint32_t colour; } rings[] = {
        {"Settings_btn", 0xff9f1c},
#if LP_STORE_EDITION
        {"Upgrade_btn", 0xff5fa2}, {"MoreApps_btn", 0x2ec4b6}, {"MoreApps_btn2", 0x6a8cff},
#endif
    };
    std::string script = "wait 500\n";
    for (const auto& r : rings)
        script += std::string("down 1 @") + r.button + "\nwait 2800\nscreenshot " + r.button + ".png\nup 1\nwait 200\n";
    ASSERT_EQ(replay(script), 0);
    for (const auto& r : rings) {
        const Picture s = shot(std::string(r.button) + ".png");
        ASSERT_TRUE(s.ok());
        size_t ring = 0, onEdge = 0;
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x)
                if (near(s.at(x, y), r.colour, 24)) {
                    ++ring;
                    onEdge += x < 2 || y < 2 || x >= s.w - 2 || y >= s.h - 2;
                }
        // a 132 px ring 14 px thick, about 94% filled: some 4900 px
        EXPECT_GT(ring, 3500u) << r.button << "'s ring does not show";
        EXPECT_EQ(onEdge, 0u) << r.button << "'s ring runs off the screen (" << onEdge << " of its pixels on the edge)";
    }
}

// Runs of `colour` across row `y` from x0 to x1 at least 3 px wide (an outline; single
// pixels of that colour are a label's anti-aliased edge).
std::vector<std::pair<int, int>> outlineRuns(const Picture& s, int y, int x0, int x1, uint32_t colour) {
    std::vector<std::pair<int, int>> runs;
    for (int x = std::max(0, x0); x < std::min(s.w, x1); ++x)
        if (near(s.at(x, y), colour, 40)) {
            if (!runs.empty() && runs.back().second >= x - 1) runs.back().second = x;
            else runs.push_back({x, x});
        }
    runs.erase(std::remove_if(runs.begin(), runs.end(), [](const auto& r) { return r.second - r.first < 2; }), runs.end());
    return runs;
}

// The settings panel's footer: Review, Privacy and Credits along the card's bottom, 16 px
// or more between each label and its button's outline, and OK right of them at the card's
// bottom right.
TEST_F(Screens, SettingsFooterHasRoomAndOkStandsBottomRight) {
    ASSERT_EQ(replay("wait 500\nhold @Settings_btn 3200\nwait 300\nscreenshot settings.png\n"), 0);
    const Picture s = shot("settings.png");
    ASSERT_TRUE(s.ok());
    StageRaster content(LP_DATA_DIR);
    ChildDef panel, review, ok, card;
    for (const PlacedInstance& p : content.layout().instances)
        if (p.def.name == "settings") panel = p.def;
    ASSERT_TRUE(panel.inlineClass) << "no settings panel";
    for (const ChildDef& c : panel.inlineClass->children) {
        if (c.name == "Review_btn") review = c;
        if (c.name == "okbtn") ok = c;
        if (c.name == "card") card = c;
    }
    ASSERT_TRUE(card.inlineClass && !card.inlineClass->frames.empty()) << "the settings panel has no card";
    double cardW = 0, cardH = 0;  // the card's largest rectangle (its face; the shadow beside it is as large)
    for (const Layer& l : card.inlineClass->frames[0].layers) cardW = std::max(cardW, l.w), cardH = std::max(cardH, l.h);
    const int left = static_cast<int>(panel.x + card.x - cardW / 2), right = static_cast<int>(panel.x + card.x + cardW / 2);
    const int bottom = static_cast<int>(panel.y + card.y + cardH / 2);
    const int row = static_cast<int>(panel.y + review.y);
    EXPECT_LT(bottom - row, 70) << "the footer is not along the card's bottom";
    const uint32_t footerOutline = 0xc9b48a, okOutline = 0x4f8a2e, ink = 0x3a2a1a;
    const auto runs = outlineRuns(s, row, left, right, footerOutline);
    std::string seen;
    for (const auto& r : runs) seen += " " + std::to_string(r.first) + "-" + std::to_string(r.second);
    ASSERT_EQ(runs.size(), 6u) << "expected the outlines of three buttons across row " << row << ", saw" << seen;
    for (int b = 0; b < 3; ++b) {
        const int inL = runs[2 * b].second + 1, inR = runs[2 * b + 1].first - 1;
        int lo = s.w, hi = -1;
        for (int y = row - 14; y <= row + 14; ++y)
            for (int x = inL; x <= inR; ++x)
                if (near(s.at(x, y), ink, 60)) lo = std::min(lo, x), hi = std::max(hi, x);
        ASSERT_GE(hi, 0) << "button " << b << " shows no label";
        EXPECT_GE(lo - inL, 16) << "button " << b << ": its label is " << lo - inL << " px from the left outline";
        EXPECT_GE(inR - hi, 16) << "button " << b << ": its label is " << inR - hi << " px from the right outline";
    }
    const auto okRuns = outlineRuns(s, static_cast<int>(panel.y + ok.y), left, right, okOutline);
    ASSERT_GE(okRuns.size(), 2u) << "OK's outline is not across its row";
    EXPECT_GT(okRuns.front().first, runs.back().second) << "OK is not right of the footer";
    EXPECT_LT(right - okRuns.back().second, 40) << "OK is not at the card's right";
    EXPECT_LT(std::abs(ok.y - review.y), 20) << "OK is not in the footer's row";
}

}  // namespace
}  // namespace lp::test
