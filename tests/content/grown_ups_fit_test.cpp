// Every grown-up screen in every language, as the game draws it: each button's label
// keeps 12 px or more inside its button's outline, and no text runs past its card's
// sides or onto the check box below it. Where the boxes are comes from the draw list of
// the content; where a label's letters are, from the binary's screenshot.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "stage_raster.hpp"

namespace lp::test {
namespace {

namespace fs = std::filesystem;

constexpr int kPadding = 12;
constexpr uint32_t kInk = 0x3a2a1a;         // the texts' colour
constexpr uint32_t kHeadingInk = 0x7a5a2a;  // the groups' headings

struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // x1, y1 past the end
    Box grown(int dx, int dy) const { return {x0 - dx, y0 - dy, x1 + dx, y1 + dy}; }
    bool contains(int x, int y) const { return x >= x0 && y >= y0 && x < x1 && y < y1; }
};
Box boxOf(const DrawItem& d) {
    const Rect r = d.transform.mapRect({0, 0, d.layer->w, d.layer->h});
    return {int(std::lround(r.x)), int(std::lround(r.y)), int(std::lround(r.x + r.w)), int(std::lround(r.y + r.h))};
}
// A letter's pixel: near the texts' colour (the headings' is lighter, and near enough).
bool ink(const Picture& s, int x, int y) {
    if (x < 0 || y < 0 || x >= s.w || y >= s.h) return false;
    const uint8_t* p = s.at(x, y);
    for (uint32_t c : {kInk, kHeadingInk})
        if (std::abs(p[0] - int(c >> 16 & 255)) <= 40 && std::abs(p[1] - int(c >> 8 & 255)) <= 40 &&
            std::abs(p[2] - int(c & 255)) <= 40)
            return true;
    return false;
}

// What one screen draws, grouped by clip: a button (a rectangle and a text), a check box
// (a picture and a text), a free text, and the card they stand on.
struct Control {
    std::string name;
    Box outline, text;
    std::vector<Box> pictures;
};
struct Screen {
    std::string shot;  // its screenshot's file
    Box card;
    std::vector<Control> buttons, checkboxes, texts;
};

Screen screenOf(Env& env, const Clip& top, const std::string& shot, const std::string& cardName,
                const std::set<std::string>& hiddenThere = {}) {
    Screen s{shot, {}, {}, {}, {}};
    std::map<const Clip*, std::vector<DrawItem>> byClip;
    std::vector<const Clip*> order;
    for (const DrawItem& d : env.drawListOf(top)) {
        if (!byClip.count(d.clip)) order.push_back(d.clip);
        byClip[d.clip].push_back(d);
    }
    for (const Clip* c : order) {
        const std::vector<DrawItem>& items = byClip[c];
        if (c->name() == cardName) {  // the card's face: its last rectangle (the first is its shadow)
            for (const DrawItem& d : items)
                if (d.layer->kind == Layer::Kind::Rect) s.card = boxOf(d);
            continue;
        }
        if (hiddenThere.count(c->name())) continue;
        Control k{c->name(), {}, {}, {}};
        bool rect = false, text = false, picture = false;
        for (const DrawItem& d : items) {
            if (d.layer->kind == Layer::Kind::Rect && !rect && d.layer->h >= 30) rect = true, k.outline = boxOf(d);
            if (d.layer->kind == Layer::Kind::Text) text = true, k.text = boxOf(d);
            if (d.layer->kind == Layer::Kind::Image) picture = true, k.pictures.push_back(boxOf(d));
        }
        if (!text) continue;
        (rect ? s.buttons : picture ? s.checkboxes : s.texts).push_back(k);
    }
    return s;
}

class GrownUpsFit : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("lp-fit-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(dir_);
    }
    // Replays `script` with the voice `lang` in the folder `name`; false when the run fails.
    bool replay(const std::string& name, const std::string& lang, const std::string& script,
                const std::string& config = "") {
        const fs::path d = dir_ / name;
        fs::create_directories(d / "store");
        std::ofstream(d / "run.lps") << script;
        std::ofstream(d / "run.conf") << config;
        const std::string cmd = "cd '" + d.string() + "' && SDL_AUDIODRIVER=dummy LITTLE_PUZZLES_DATA='" LP_DATA_DIR
                                "' '" LP_GAME_BINARY "' --headless --seed 7 --data-dir store --config run.conf "
                                "--capture-from /dev/null --voice " + lang + " --replay run.lps > run.log 2>&1";
        return std::system(cmd.c_str()) == 0;
    }
    Picture shot(const std::string& lang, const std::string& name) { return loadPicture((dir_ / lang / name).string()); }
    fs::path dir_;
};

const char* kScript = R"(wait 500
hold @Settings_btn 3200
wait 300
screenshot settings.png
tap @voicePageBtn
wait 300
screenshot voices.png
tap @voiceBackBtn
wait 100
tap @Credits_btn
wait 300
screenshot credits.png
tap @creditsokbtn
wait 300
hold @Settings_btn 3200
wait 300
tap @voicePageBtn
wait 100
tap @recordVoicesBtn
wait 500
screenshot recorder.png
)";

// The card's corners, rounded off, show what lies behind it: none of its pixels.
std::vector<Box> cornersOf(const Box& c, int r = 40) {
    return {{c.x0, c.y0, c.x0 + r, c.y0 + r}, {c.x1 - r, c.y0, c.x1, c.y0 + r}, {c.x0, c.y1 - r, c.x0 + r, c.y1},
            {c.x1 - r, c.y1 - r, c.x1, c.y1}};
}

// Ink inside `b`, and ink in `band` outside `inner` (skipping `skip`): how many pixels each.
struct InkCount { size_t inside = 0, outside = 0; int worstX = -1, worstY = -1; };
// Only the card's own pixels count: what lies past its edges and corners is the menu below.
InkCount count(const Picture& s, const Box& card, const Box& b, const Box& band, const Box& inner,
               std::vector<Box> skip) {
    InkCount n;
    for (const Box& corner : cornersOf(card)) skip.push_back(corner);
    for (int y = std::max(band.y0, card.y0); y < std::min(band.y1, card.y1); ++y)
        for (int x = std::max(band.x0, card.x0); x < std::min(band.x1, card.x1); ++x) {
            if (!ink(s, x, y)) continue;
            bool skipped = false;
            for (const Box& k : skip) skipped = skipped || k.contains(x, y);
            if (skipped) continue;
            if (b.contains(x, y)) ++n.inside;
            if (!inner.contains(x, y)) ++n.outside, n.worstX = x, n.worstY = y;
        }
    return n;
}

TEST_F(GrownUpsFit, EveryLabelKeepsItsPaddingInEveryLanguage) {
    StageRaster content(LP_DATA_DIR);
    ASSERT_TRUE(content.report().ok());
    Env& env = content.env();
    auto find = [&](const std::string& name) -> ClipPtr {
        std::function<ClipPtr(const ClipPtr&)> walk = [&](const ClipPtr& c) -> ClipPtr {
            for (const ClipPtr& k : c->children()) {
                if (k->name() == name) return k;
                if (ClipPtr f = walk(k)) return f;
            }
            return nullptr;
        };
        return walk(env.root());
    };
    std::vector<Screen> screens;
    content.build(1);
    ClipPtr settings = find("settings"), voicePage = find("voicePage"), credits = find("credits");
    ASSERT_TRUE(settings && voicePage && credits);
    voicePage->setVisible(false);  // page 1 on its own
    screens.push_back(screenOf(env, *settings, "settings.png", "card"));
    voicePage->setVisible(true);
    Screen voices = screenOf(env, *voicePage, "voices.png", "");
    voices.card = boxOf(env.drawListOf(*voicePage).front());  // the page is its own card
    screens.push_back(voices);
    screens.push_back(screenOf(env, *credits, "credits.png", "card"));
    int recorderPosition = 0;
    for (const PlacedInstance& p : content.layout().instances)
        if (p.def.name == "recordCard") recorderPosition = p.first;
    ASSERT_GT(recorderPosition, 0);
    content.build(recorderPosition);
    Screen recorder{"recorder.png", {}, {}, {}, {}};
    for (const ClipPtr& c : env.root()->children()) {
        // the screen is its own card (its Back stands beside Home, above the card)
        if (c->name() == "recordPicture") continue;  // the word to say: the voice's, not the screens'
        const Screen part = screenOf(env, *c, "recorder.png", "", {"keepBtn", "againBtn"});  // shown after a take
        for (const auto* from : {&part.buttons, &part.texts})
            for (const Control& k : *from) (from == &part.buttons ? recorder.buttons : recorder.texts).push_back(k);
    }
    recorder.card = {0, 0, content.width(), content.height()};
    screens.push_back(recorder);
    // The grown-ups' task, made by the menu where the game puts it (its numbers land at random:
    // they are digits in every language and are left out).
    content.build(1);
    ClipPtr task = env.create("AdultTask");
    ASSERT_TRUE(task);
    task->setX(env.stageWidth() / 2);
    task->setY(env.stageHeight() / 2);
    env.root()->addChild(task);
    screens.push_back(screenOf(env, *task, "gate.png", "card", {"taskNumber1", "taskNumber2", "taskNumber3"}));

    for (const char* lang : {"en", "ca", "cs", "it", "fi"}) {
        SCOPED_TRACE(lang);
        ASSERT_TRUE(replay(lang, lang, kScript)) << "the run in " << lang << " failed: " << (dir_ / lang / "run.log");
        ASSERT_TRUE(replay(std::string(lang) + "-gate", lang, "wait 500\nhold @Settings_btn 3200\nwait 300\nscreenshot gate.png\n",
                           "adult-gate = hold+task\n"));
        fs::copy_file(dir_ / (std::string(lang) + "-gate") / "gate.png", dir_ / lang / "gate.png");
        for (const Screen& sc : screens) {
            const Picture s = shot(lang, sc.shot);
            ASSERT_TRUE(s.ok()) << sc.shot;
            size_t buttonsSeen = 0;
            // A button: its letters 12 px or more inside its outline; a chevron beside them is not a letter.
            for (const Control& b : sc.buttons) {
                const InkCount n = count(s, sc.card, b.outline, b.outline.grown(6, 6), b.outline.grown(-kPadding, -kPadding), b.pictures);
                buttonsSeen += n.inside > 20;
                EXPECT_EQ(n.outside, 0u) << lang << "/" << sc.shot << ": " << b.name << "'s label comes within " << kPadding
                                         << " px of its outline (at " << n.worstX << "," << n.worstY << ")";
            }
            EXPECT_EQ(buttonsSeen, sc.buttons.size())
                << sc.shot << ": some buttons show no label";
            // A check box: its label on its own rows (a wrapped one runs into the next box) and clear of
            // the card's edge. A free text: clear of the card's sides.
            for (const Control& c : sc.checkboxes) {
                // its row runs to the next thing on the right: a button, another box, the card's edge
                int limit = sc.card.x1;
                auto sameRows = [&](const Box& o) { return o.y0 < c.text.y1 && o.y1 > c.text.y0; };
                for (const Control& b : sc.buttons)
                    if (sameRows(b.outline) && b.outline.x0 > c.text.x0) limit = std::min(limit, b.outline.x0);
                for (const Control& d : sc.checkboxes)
                    if (&d != &c && !d.pictures.empty() && sameRows(d.pictures[0]) && d.pictures[0].x0 > c.text.x0)
                        limit = std::min(limit, d.pictures[0].x0);
                // above and below it, the rows up to its neighbours' (a wrapped label spills there)
                std::vector<Box> others;
                for (const auto* list : {&sc.texts, &sc.checkboxes})
                    for (const Control& o : *list)
                        if (&o != &c) others.push_back(o.text);
                const Box rows{c.text.x0, c.text.y0 - 12, limit, c.text.y1 + 12};
                const Box inner{c.text.x0, c.text.y0, limit - kPadding, c.text.y1};
                const InkCount n = count(s, sc.card, rows, rows, inner, others);
                EXPECT_EQ(n.outside, 0u) << lang << "/" << sc.shot << ": " << c.name << "'s label leaves its row or nears what is beside it (at "
                                         << n.worstX << "," << n.worstY << ")";
            }
            for (const Control& t : sc.texts) {
                const Box rows{sc.card.x0, t.text.y0, sc.card.x1, t.text.y1};
                const Box inner{sc.card.x0 + kPadding, t.text.y0, sc.card.x1 - kPadding, t.text.y1};
                const InkCount n = count(s, sc.card, t.text, rows, inner, {});
                EXPECT_GT(n.inside, 20u) << lang << "/" << sc.shot << ": " << t.name << " shows no text";
                // a text too long for its line wraps: its letters come out above or below its box
                std::vector<Box> others;
                for (const auto* list : {&sc.texts, &sc.checkboxes, &sc.buttons})
                    for (const Control& o : *list)
                        if (&o != &t) others.push_back((list == &sc.buttons ? o.outline : o.text).grown(0, 4));
                for (const auto* list : {&sc.checkboxes})
                    for (const Control& o : *list) others.insert(others.end(), o.pictures.begin(), o.pictures.end());
                // (a descender or an accent may reach a few pixels past the box)
                const Box around{t.text.x0, t.text.y0 - 12, t.text.x1, t.text.y1 + 12};
                const InkCount spill = count(s, sc.card, t.text, around, t.text.grown(0, 4), others);
                EXPECT_EQ(spill.outside, 0u) << lang << "/" << sc.shot << ": " << t.name << " does not fit its line (at " << spill.worstX
                                             << "," << spill.worstY << "; its box " << t.text.x0 << "," << t.text.y0
                                             << " to " << t.text.x1 << "," << t.text.y1 << ")";
                EXPECT_EQ(n.outside, 0u) << lang << "/" << sc.shot << ": " << t.name << " runs within " << kPadding
                                         << " px of its card's side (at " << n.worstX << "," << n.worstY << ")";
            }
        }
    }
}

}  // namespace
}  // namespace lp::test
