// The boards as a child sees them, checked from the content and the rendered
// pictures: nothing lies across a target, Home is never covered, and no two
// silhouettes of one board are so alike that a child cannot tell them apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <cmath>
#include <sstream>

#include "puzzle/catalogue/catalogue.hpp"
#include "stage_raster.hpp"

namespace lp::test {
namespace {

struct Board {
    std::string id;
    int position;
};

// The boards of the content, as the game loads them.
const BoardCatalogue& catalogue() {
    static const BoardCatalogue cat = [] {
        BoardCatalogue c;
        const LoadReport r = loadBoards(std::string(LP_DATA_DIR) + "/content", c);
        EXPECT_TRUE(r.ok()) << r.errors.front();
        return c;
    }();
    return cat;
}

// Every board and every stage of a board with two.
std::vector<Board> allBoards() {
    std::vector<Board> out;
    for (const PuzzleDef& b : catalogue().boards()) out.push_back({b.id, b.position});
    return out;
}
const std::vector<Board> kBoards = allBoards();

std::vector<int> allCelebrations() {
    std::vector<int> out;
    for (int p = 2; p < catalogue().recorderPosition(); ++p)
        if (catalogue().isCelebration(p)) out.push_back(p);
    return out;
}
const std::vector<int> kCelebrations = allCelebrations();

constexpr double kCoveredShare = 0.02;   // more than this of a silhouette covered is in the way
constexpr float kTargetAlpha = 0.5f;     // a target's own pixels
constexpr float kOtherAlpha = 0.1f;      // another clip's pixels that count as covering
constexpr double kScenery = 24;          // off the backdrop's local gradient by this much is scenery

StageRaster& stage() {
    static StageRaster s(LP_DATA_DIR);
    return s;
}

bool isTarget(const StageClip& c) { return c.name.rfind("drop", 0) == 0; }

// The shadow that belongs to a target in the space scene (its own glow, meant to lie under it).
bool ownShadow(const StageClip& target, const StageClip& c) {
    return c.name == "shadow" + target.name.substr(4);
}

// The picture a clip shows (a silhouette's own picture, not the rim under it).
std::string key(const StageClip& c) { return c.images.empty() ? std::string("?") : c.images.back()->image; }

class ContentArt : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(stage().report().ok()) << stage().report().errors.front();
    }
};

// The backdrop behind a silhouette is a soft gradient: a plane fitted to its
// colours there leaves only small residues. Trees, fences, stripes and lines
// stand out from the plane; the share of the silhouette where they do is returned.
double sceneryShare(const Picture& bg, int W, int H, const Coverage& mask) {
    std::vector<std::array<double, 5>> px;  // x, y, r, g, b
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (mask.at(x, y) > kTargetAlpha) {
                const uint8_t* p = bg.at(x * bg.w / W, y * bg.h / H);
                px.push_back({double(x), double(y), double(p[0]), double(p[1]), double(p[2])});
            }
    if (px.empty()) return 0;
    // Least squares for c = k0 + k1 x + k2 y, per channel.
    double m[3][3] = {}, v[3][3] = {};
    for (const auto& p : px) {
        const double b[3] = {1, p[0], p[1]};
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) m[i][j] += b[i] * b[j];
            for (int ch = 0; ch < 3; ++ch) v[ch][i] += b[i] * p[2 + ch];
        }
    }
    auto det3 = [](double a[3][3]) {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
               a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    const double d = det3(m);
    double k[3][3] = {};
    for (int ch = 0; ch < 3; ++ch)
        for (int col = 0; col < 3; ++col) {  // Cramer's rule
            double t[3][3];
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) t[i][j] = j == col ? v[ch][i] : m[i][j];
            k[ch][col] = d != 0 ? det3(t) / d : 0;
        }
    size_t off = 0;
    for (const auto& p : px)
        for (int ch = 0; ch < 3; ++ch)
            if (std::abs(p[2 + ch] - (k[ch][0] + k[ch][1] * p[0] + k[ch][2] * p[1])) > kScenery) {
                ++off;
                break;
            }
    return double(off) / px.size();
}

// The checks below run over the catalogue's boards: every position whose layout shows a
// target is one of them, and every position after a board's last stage is a celebration.
TEST(ContentBoards, TheChecksCoverEveryBoardOfTheLayouts) {
    ASSERT_FALSE(kBoards.empty());
    std::set<int> checked, withTargets;
    for (const Board& b : kBoards) checked.insert(b.position);
    for (const PlacedInstance& p : stage().layout().instances)
        if (p.def.name.rfind("drop", 0) == 0)
            for (int pos = p.first; pos <= p.last; ++pos) withTargets.insert(pos);
    EXPECT_EQ(withTargets, checked);
    for (const Board& b : kBoards) {
        const bool secondFollows = catalogue().boardAtPosition(b.position + 1) != nullptr;
        EXPECT_NE(secondFollows, catalogue().isCelebration(b.position + 1)) << "board " << b.id;
    }
    const auto firstStages = std::count_if(catalogue().boards().begin(), catalogue().boards().end(),
                                           [](const PuzzleDef& b) { return !b.secondStage; });
    EXPECT_EQ(static_cast<long>(kCelebrations.size()), firstStages);
}

TEST_F(ContentArt, NothingLiesAcrossATarget) {
    for (const Board& b : kBoards) {
        std::vector<StageClip> clips = stage().build(b.position);
        int targets = 0;
        for (const StageClip& t : clips) {
            if (!isTarget(t)) continue;
            ++targets;
            size_t n = 0;
            for (float a : t.shape.a) n += a > kTargetAlpha;
            ASSERT_GT(n, 0u) << "board " << b.id << ": " << t.name << " draws nothing";
            for (const StageClip& c : clips) {
                if (&c == &t || ownShadow(t, c)) continue;
                if (c.name == "background") {
                    const double share = sceneryShare(stage().picture(key(c)), stage().width(), stage().height(), t.shape);
                    EXPECT_LE(share, kCoveredShare) << "board " << b.id << ": the scenery of " << key(c) << " runs through "
                                                    << t.name << " (" << key(t) << "), " << share * 100 << "% of it";
                    continue;
                }
                size_t covered = 0;
                for (size_t i = 0; i < t.shape.a.size(); ++i)
                    covered += t.shape.a[i] > kTargetAlpha && c.drawn.a[i] > kOtherAlpha;
                EXPECT_LE(double(covered) / n, kCoveredShare)
                    << "board " << b.id << ": " << c.name << " (" << key(c) << ") covers " << 100.0 * covered / n
                    << "% of " << t.name << " (" << key(t) << ")";
            }
        }
        EXPECT_GE(targets, 4) << "board " << b.id;
    }
}

// A board is laid out like a page: every silhouette, rim and all, keeps a margin
// to the stage's edges (a shape whose tip touches the top reads as cut off).
TEST_F(ContentArt, TargetsKeepClearOfTheEdges) {
    constexpr int kEdge = 40;
    for (const Board& b : kBoards)
        for (const StageClip& t : stage().build(b.position)) {
            if (!isTarget(t)) continue;
            int x0 = t.shape.w, y0 = t.shape.h, x1 = -1, y1 = -1;
            for (int y = 0; y < t.shape.h; ++y)
                for (int x = 0; x < t.shape.w; ++x)
                    if (t.shape.at(x, y) > kTargetAlpha)
                        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            ASSERT_GE(x1, 0) << "board " << b.id << ": " << t.name << " draws nothing";
            const int margin = std::min({x0, y0, t.shape.w - 1 - x1, t.shape.h - 1 - y1});
            EXPECT_GE(margin, kEdge) << "board " << b.id << ": " << t.name << " (" << key(t) << ") comes within "
                                     << margin << " px of the stage's edge";
        }
}

// Home is the way back: on every board and every celebration nothing authored lies over it.
TEST_F(ContentArt, HomeIsNeverCovered) {
    std::vector<int> positions(std::begin(kCelebrations), std::end(kCelebrations));
    for (const Board& b : kBoards) positions.push_back(b.position);
    for (int p : positions) {
        std::vector<StageClip> clips = stage().build(p);
        const StageClip* home = nullptr;
        for (const StageClip& c : clips)
            if (c.name == "Home_btn") home = &c;
        ASSERT_NE(home, nullptr) << "position " << p << " has no Home_btn";
        size_t n = 0;
        for (float a : home->shape.a) n += a > kTargetAlpha;
        for (const StageClip& c : clips) {
            if (c.order <= home->order) continue;
            size_t covered = 0;
            for (size_t i = 0; i < c.drawn.a.size(); ++i) covered += home->shape.a[i] > kTargetAlpha && c.drawn.a[i] > kOtherAlpha;
            EXPECT_LE(double(covered) / n, kCoveredShare)
                << "position " << p << ": " << c.name << " (" << key(c) << ") is drawn over Home, covering "
                << 100.0 * covered / n << "% of it";
        }
    }
}

// Stage bounds of what a clip draws (its layers and its children's).
Rect drawnBounds(Env& env, const Clip* c) {
    Rect r;
    bool any = false;
    for (const DrawItem& item : env.drawList()) {
        const Clip* p = item.clip;
        while (p && p != c) p = p->parent();
        if (!p) continue;
        const Rect b = item.transform.mapRect({0, 0, item.layer->w, item.layer->h});
        r = any ? r.unite(b) : b;
        any = true;
    }
    return r;
}

bool overlaps(const Rect& a, const Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// The menu: the hold rings stay whole on the stage, the title leaves the strip,
// the gear and the label free, and the open panels' cards stay clear of the
// hold buttons (a panel lies above them, and a hold must reach them).
TEST_F(ContentArt, MenuLayout) {
    stage().build(1);
    Env& env = stage().env();
    const char* tips[] = {"tipSettings", "tipFull", "tipMoreApps", "tipMoreApps2"};
    for (const char* t : tips) {
        ClipPtr tip = env.root()->find(t);
        ASSERT_TRUE(tip) << t;
        tip->gotoAndStop(2);
        const Rect r = drawnBounds(env, tip.get());
        EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.w <= stage().width() && r.y + r.h <= stage().height())
            << t << "'s ring is cut by the screen edge: " << r.x << "," << r.y << " " << r.w << "x" << r.h;
        tip->gotoAndStop(1);
    }
    // The title in the sky covers neither the strip's band, the gear nor the difficulty label.
    ClipPtr title = env.root()->find("title_art");
    ASSERT_TRUE(title);
    const Rect t = drawnBounds(env, title.get());
    for (const char* other : {"Settings_btn", "textDifficultyBack", "textDifficulty"}) {
        ClipPtr o = env.root()->find(other);
        ASSERT_TRUE(o) << other;
        EXPECT_FALSE(overlaps(t, drawnBounds(env, o.get()))) << "the title art covers " << other;
    }
    ClipPtr strip = env.root()->find("swipedragA");
    ASSERT_TRUE(strip);
    const Rect band = drawnBounds(env, strip.get());
    EXPECT_LE(t.y + t.h, band.y) << "the title art reaches down into the strip";

    const char* buttons[] = {"Settings_btn", "Upgrade_btn", "MoreApps_btn", "MoreApps_btn2"};
    for (const char* panel : {"settings", "credits"}) {
        ClipPtr p = env.root()->find(panel);
        ASSERT_TRUE(p) << panel;
        p->setVisible(true);
        ClipPtr card = p->find("card");
        ASSERT_TRUE(card) << panel << " has no card";
        const Rect c = drawnBounds(env, card.get());
        for (const char* b : buttons) {
            ClipPtr btn = env.root()->find(b);
            ASSERT_TRUE(btn) << b;
            EXPECT_FALSE(overlaps(c, drawnBounds(env, btn.get()))) << "the " << panel << " panel covers " << b;
        }
        // Touches: the hold buttons still take them, the strip below the panel does not.
        for (const char* b : buttons) {
            ClipPtr btn = env.root()->find(b);
            const Point at = btn->stagePosition();
            ClipPtr hit = env.hitTest(at.x, at.y);
            EXPECT_EQ(hit, btn) << "with the " << panel << " panel open, a touch on " << b << " reaches "
                                << (hit ? hit->path() : std::string("nothing"));
        }
        ClipPtr strip = env.root()->find("swipedragA");
        const Point onStrip{60, strip->stagePosition().y};
        ClipPtr hit = env.hitTest(onStrip.x, onStrip.y);
        ASSERT_TRUE(hit) << "nothing takes a touch on the strip";
        EXPECT_EQ(hit->path().rfind(panel, 0), 0u) << "with the " << panel << " panel open, a touch on the strip reaches "
                                                   << hit->path();
        p->setVisible(false);
    }
}

// A silhouette cut to its bounds and scaled to a common height, keeping its proportions.
struct Outline {
    int w = 0, h = 0;
    std::vector<uint8_t> in;
};

Outline outline(const Coverage& c, int height = 128) {
    int x0 = c.w, y0 = c.h, x1 = -1, y1 = -1;
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
            if (c.at(x, y) > kTargetAlpha) {
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    Outline o;
    if (x1 < 0) return o;
    const double s = double(height) / (y1 - y0 + 1);
    o.h = height;
    o.w = std::max(1, static_cast<int>(std::lround((x1 - x0 + 1) * s)));
    o.in.resize(static_cast<size_t>(o.w) * o.h);
    for (int y = 0; y < o.h; ++y)
        for (int x = 0; x < o.w; ++x)
            o.in[static_cast<size_t>(y) * o.w + x] =
                c.at(std::min(x1, x0 + static_cast<int>(x / s)), std::min(y1, y0 + static_cast<int>(y / s))) > kTargetAlpha;
    return o;
}

// Intersection over union of two outlines, centred on each other.
double likeness(const Outline& a, const Outline& b) {
    const int W = std::max(a.w, b.w);
    size_t inter = 0, uni = 0;
    for (int y = 0; y < a.h; ++y)
        for (int x = 0; x < W; ++x) {
            const int xa = x - (W - a.w) / 2, xb = x - (W - b.w) / 2;
            const bool ia = xa >= 0 && xa < a.w && a.in[static_cast<size_t>(y) * a.w + xa];
            const bool ib = xb >= 0 && xb < b.w && b.in[static_cast<size_t>(y) * b.w + xb];
            inter += ia && ib;
            uni += ia || ib;
        }
    return uni ? double(inter) / uni : 1;
}

TEST(Likeness, MeasuresOutlines) {
    Coverage square(64, 64), wide(64, 64), same(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            square.at(x, y) = x >= 8 && x < 40 && y >= 8 && y < 40;     // a square
            same.at(x, y) = x >= 20 && x < 36 && y >= 30 && y < 46;     // a smaller square elsewhere
            wide.at(x, y) = y >= 20 && y < 36;                           // a band four times as wide
        }
    EXPECT_NEAR(likeness(outline(square), outline(same)), 1.0, 1e-9);
    EXPECT_NEAR(likeness(outline(square), outline(wide)), 0.25, 0.01);
}

constexpr double kMostAlike = 0.75;

// Plain shapes of one height overlap by their geometry alone: a circle fills
// 79% of its square and nearly all of its octagon. A child tells them apart by
// their corners, which this measure does not see, so these pairs may be as
// alike as their geometry makes them (measured, plus a little), and no more:
// a shape redrawn as a copy of another still fails.
const std::map<std::pair<std::string, std::string>, double> kGeometricPairs = {
    {{"art/shape-hexagon", "art/shape-pentagon"}, 0.86}, {{"art/shape-hexagon", "art/shape-octagon"}, 0.94},
    {{"art/shape-hexagon", "art/shape-square"}, 0.86},   {{"art/shape-hexagon", "art/shape-circle"}, 0.93},
    {{"art/shape-pentagon", "art/shape-octagon"}, 0.86}, {{"art/shape-pentagon", "art/shape-circle"}, 0.87},
    {{"art/shape-octagon", "art/shape-square"}, 0.85},   {{"art/shape-octagon", "art/shape-circle"}, 0.97},
    {{"art/shape-square", "art/shape-circle"}, 0.82},
};

double mostAlike(const std::string& a, const std::string& b) {
    auto it = kGeometricPairs.find({a, b});
    if (it == kGeometricPairs.end()) it = kGeometricPairs.find({b, a});
    return it == kGeometricPairs.end() ? kMostAlike : it->second;
}

TEST_F(ContentArt, SilhouettesOfABoardDiffer) {
    for (const Board& b : kBoards) {
        std::vector<StageClip> clips = stage().build(b.position);
        std::vector<std::pair<const StageClip*, Outline>> targets;
        for (const StageClip& c : clips)
            if (isTarget(c)) targets.emplace_back(&c, outline(c.core));
        for (size_t i = 0; i < targets.size(); ++i)
            for (size_t j = i + 1; j < targets.size(); ++j) {
                const double iou = likeness(targets[i].second, targets[j].second);
                EXPECT_LE(iou, mostAlike(key(*targets[i].first), key(*targets[j].first))) << "board " << b.id << ": " << targets[i].first->name << " ("
                                           << key(*targets[i].first) << ") and " << targets[j].first->name << " ("
                                           << key(*targets[j].first) << ") are alike: " << iou;
            }
    }
}

// The share of a silhouette's pixels in its `parts` largest connected regions
// (pixels touching at an edge or a corner are joined): a picture with a part
// standing apart (a slice beside the fruit, a leaf in the air, a second rock)
// reads as two things, and a child cannot name it from its shadow.
double largestRegionShare(const Coverage& c, size_t parts = 1) {
    std::vector<uint8_t> seen(c.a.size(), 0);
    std::vector<int> stack;
    std::vector<size_t> sizes;
    for (int start = 0; start < c.w * c.h; ++start) {
        if (seen[start] || c.a[start] <= kTargetAlpha) continue;
        size_t n = 0;
        stack.push_back(start);
        seen[start] = 1;
        while (!stack.empty()) {
            const int i = stack.back();
            stack.pop_back();
            ++n;
            const int x = i % c.w, y = i / c.w;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= c.w || ny >= c.h) continue;
                    const int j = ny * c.w + nx;
                    if (!seen[j] && c.a[j] > kTargetAlpha) {
                        seen[j] = 1;
                        stack.push_back(j);
                    }
                }
        }
        sizes.push_back(n);
    }
    std::sort(sizes.begin(), sizes.end(), std::greater<>());
    size_t total = 0, largest = 0;
    for (size_t i = 0; i < sizes.size(); ++i) (i < parts ? largest : total) += sizes[i];
    total += largest;
    return total ? double(largest) / total : 1;
}

TEST(Connectedness, MeasuresTheLargestRegion) {
    Coverage blob(40, 40), diagonal(40, 40), hollow(40, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            blob.at(x, y) = (x < 10 && y < 30) || (x >= 30 && y >= 30);   // 300 and 100 pixels apart
            diagonal.at(x, y) = x == y;                                  // corners touching only
            hollow.at(x, y) = (x >= 5 && x < 35 && y >= 5 && y < 35) && !(x >= 10 && x < 30 && y >= 10 && y < 30);
        }
    EXPECT_NEAR(largestRegionShare(blob), 0.75, 1e-9);
    EXPECT_NEAR(largestRegionShare(blob, 2), 1.0, 1e-9);
    EXPECT_NEAR(largestRegionShare(diagonal), 1.0, 1e-9);
    EXPECT_NEAR(largestRegionShare(hollow), 1.0, 1e-9);   // a ring is one shape
    blob.at(20, 20) = 0.4f;                               // faint pixels are not the shape
    EXPECT_NEAR(largestRegionShare(blob), 0.75, 1e-9);
    EXPECT_NEAR(largestRegionShare(Coverage(8, 8)), 1.0, 1e-9);
}

constexpr double kOneShape = 0.97;
// A number of two digits is two shapes, each digit whole and apart from the other.
const std::map<std::string, size_t> kParts = {{"art/number-10", 2}};

// Each silhouette is one shape, as a child names it without its picture.
TEST_F(ContentArt, EverySilhouetteIsOneShape) {
    std::map<std::string, std::string> seen;   // picture -> where it was checked
    for (const Board& b : kBoards)
        for (const StageClip& c : stage().build(b.position)) {
            if (!isTarget(c) || seen.count(key(c))) continue;
            seen[key(c)] = b.id;
            const auto parts = kParts.find(key(c));
            const size_t n = parts == kParts.end() ? 1 : parts->second;
            const double share = largestRegionShare(c.core, n);
            if (n > 1) {
                EXPECT_LT(largestRegionShare(c.core, n - 1), kOneShape) << key(c) << " is not " << n << " shapes apart";
            }
            EXPECT_GE(share, kOneShape) << "board " << b.id << ": the silhouette of " << c.name << " (" << key(c)
                                        << ") falls apart: its largest " << (n > 1 ? std::to_string(n) + " parts hold " : "part holds ")
                                        << share * 100 << "% of it";
        }
    EXPECT_GE(seen.size(), 50u);
}

// Every picture the layouts and classes name is one the art build makes (a screen
// added after a picture was replaced once showed ten empty places).
TEST(ContentPictures, EveryPictureTheContentNamesIsRendered) {
    std::vector<std::string> missing;
    for (const std::string& key : stage().layout().images) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(std::string(LP_DATA_DIR) + "/art/" + key + ".png", ec)) missing.push_back(key);
    }
    std::string seen;
    for (const auto& m : missing) seen += " " + m;
    EXPECT_TRUE(missing.empty()) << "pictures named by the content but not rendered:" << seen;
    EXPECT_GT(stage().layout().images.size(), 100u);
}

}  // namespace
}  // namespace lp::test
