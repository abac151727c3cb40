// Screens as the game draws them: the binary replays a short script headless,
// takes screenshots, and the pixels are checked where a child or a parent looks.
#include <gtest/gtest.h>

#include <cstdlib>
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
    int replay(const std::string& script) {
        const fs::path file = dir_ / "run.lps";
        std::ofstream(file) << script;
        const std::string cmd = "cd '" + dir_.string() + "' && SDL_AUDIODRIVER=dummy LITTLE_PUZZLES_DATA='" LP_DATA_DIR
                                "' '" LP_GAME_BINARY "' --headless --seed 7 --data-dir store --replay run.lps > run.log 2>&1";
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

}  // namespace
}  // namespace lp::test
