// What the renderer keeps between frames: a picture on screen is drawn from its
// texture, never decoded again; one that left the screen gives its memory back
// and is decoded afresh when it comes back, to the same pixels; several new
// pictures in one frame (decoded together) draw as they would one by one; and a
// frame that draws again only what changed leaves the pixels a whole frame would; and a
// quality change shows at once, then ends in the pixels of the new quality. Pictures decoded
// before the renderer existed are taken as its own.
#include <SDL.h>
#include <SDL_image.h>

#include <chrono>
#include <functional>
#include <thread>

#include "engine/env.hpp"
#include "platform/common/background.hpp"
#include "platform/sdl/drawer.hpp"
#include "platform/sdl/early_pictures.hpp"
#include "platform/sdl/fonts.hpp"
#include "platform/sdl/picture_store.hpp"
#include "platform/sdl/sdl_internal.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;

namespace lp {
namespace {

using test::KeptLog;
using test::TempDir;

// A 64 x 64 picture: a diagonal split of `colour` and transparency.
void writePicture(const fs::path& file, uint32_t colour, int side = 64) {
    fs::create_directories(file.parent_path());
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, side, side, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(s, nullptr);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch)[x] =
                x > y ? 0xff000000u | colour : 0;
    ASSERT_EQ(IMG_SavePNG(s, file.c_str()), 0) << SDL_GetError();
    SDL_FreeSurface(s);
}

// "p" + number, built without the temporary concatenation GCC 12 wrongly warns about.
std::string named(const char* prefix, int i) {
    std::string s = prefix;
    s += std::to_string(i);
    return s;
}

std::vector<uint32_t> pixelsOf(SDL_Surface* s) {
    std::vector<uint32_t> out;
    for (int y = 0; y < s->h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch);
        out.insert(out.end(), row, row + s->w);
    }
    return out;
}

class RenderCache : public ::testing::Test {
protected:
    void SetUp() override {
        const uint32_t colours[] = {0xcc2200, 0x22aa44, 0x2244cc};
        for (int i = 0; i < 3; ++i) writePicture(file(i), colours[i]);
        // One clip per picture: at its own size, scaled, and at half alpha.
        for (int i = 0; i < 3; ++i) {
            auto cls = std::make_shared<ClipClass>();
            cls->name = named("P", i);
            cls->frames.resize(1);
            Layer l;
            l.kind = Layer::Kind::Image;
            l.image = named("test/p", i);
            l.w = l.h = i == 1 ? 150 : 64;
            l.alpha = i == 2 ? 0.5 : 1;
            cls->frames[0].layers.push_back(l);
            env.addClass(cls);
            clips.push_back(env.create(cls->name));
            clips.back()->setX(100 + 200 * i);
            clips.back()->setY(100);
            env.root()->addChild(clips.back());
        }
    }
    fs::path file(int i) const { return data.path / "art" / "test" / (named("p", i) + ".png"); }
    void showAll(bool on) {
        for (auto& c : clips) c->setVisible(on);
    }

    TempDir data;
    KeptLog log;
    Env env;
    std::vector<ClipPtr> clips;
};

TEST_F(RenderCache, PicturesBackOnScreenAreDecodedAgainToTheSamePixels) {
    auto res = makeRenderResources(data.path.string(), log);
    SurfaceRenderer out(res, 1024, 768);
    ASSERT_TRUE(out.ok()) << out.error();
    out.draw(env);  // three new pictures in one frame: decoded together
    const std::vector<uint32_t> first = pixelsOf(out.surface());

    // Drawn one at a time by a renderer of its own, they give the same frame.
    {
        SurfaceRenderer alone(makeRenderResources(data.path.string(), log), 1024, 768);
        for (size_t i = 0; i < clips.size(); ++i) {
            for (size_t j = 0; j < clips.size(); ++j) clips[j]->setVisible(j <= i);
            alone.draw(env);
        }
        EXPECT_EQ(pixelsOf(alone.surface()), first);
    }

    showAll(false);
    for (int i = 0; i < 10; ++i) out.draw(env);
    EXPECT_TRUE(masksOf(*res)->opaqueAt("test/p0", 0.9, 0.1));  // the hit mask stays meanwhile
    EXPECT_FALSE(masksOf(*res)->opaqueAt("test/p0", 0.1, 0.9));
    showAll(true);
    out.draw(env);
    EXPECT_EQ(pixelsOf(out.surface()), first);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(RenderCache, APictureOnScreenIsNeverDecodedAgainOneOffScreenIs) {
    SurfaceRenderer out(makeRenderResources(data.path.string(), log), 1024, 768);
    ASSERT_TRUE(out.ok()) << out.error();
    out.draw(env);
    const std::vector<uint32_t> first = pixelsOf(out.surface());
    // The files go: while the pictures stay on screen, frames still show them.
    for (int i = 0; i < 3; ++i) fs::remove(file(i));
    for (int i = 0; i < 10; ++i) {
        clips[0]->setX(clips[0]->x() + (i % 2 ? 1 : -1));  // a change, so each frame is drawn anew
        out.draw(env);
    }
    EXPECT_EQ(pixelsOf(out.surface()), first);
    EXPECT_TRUE(log.lines.empty());
    // Off screen for a while, they were given back: coming back, they are looked for again.
    showAll(false);
    for (int i = 0; i < 10; ++i) out.draw(env);
    showAll(true);
    out.draw(env);
    EXPECT_NE(pixelsOf(out.surface()), first);
    EXPECT_TRUE(log.mentions("picture missing: test/p0"));
}

// Pictures off the output (a strip's tiles out of view) take no time from the frame that shows
// a new screen: they are decoded on the workers and made into textures in the frames after it,
// which are pending meanwhile. Once those are over, scrolling them in needs their files no more
// and shows what an exact frame shows.
TEST_F(RenderCache, PicturesOffTheOutputComeInTheFramesAfterTheScreen) {
    // Three pictures of their own, in the three looks, to the right of the output.
    const uint32_t colours[] = {0x884400, 0x448800, 0x004488};
    auto offFile = [&](int i) { return data.path / "art" / "test" / (named("q", i) + ".png"); };
    std::vector<ClipPtr> off;
    for (int i = 0; i < 3; ++i) {
        writePicture(offFile(i), colours[i]);
        auto cls = std::make_shared<ClipClass>(*env.classOf(named("P", i)));
        cls->name = named("Q", i);
        cls->frames[0].layers[0].image = named("test/q", i);
        env.addClass(cls);
        off.push_back(env.create(cls->name));
        off.back()->setX(1300 + 200 * i), off.back()->setY(300);
        env.root()->addChild(off.back());
    }
    SurfaceRenderer window(makeRenderResources(data.path.string(), log), 1024, 768, nullptr, true, false);
    ASSERT_TRUE(window.ok()) << window.error();
    window.draw(env);
    EXPECT_TRUE(window.pending());  // the three off the output are still to come
    int frames = 1;
    while (window.pending() && frames < 200) {
        window.draw(env), ++frames;
        if (window.pending()) std::this_thread::sleep_for(std::chrono::milliseconds(1));  // (the workers decode)
    }
    ASSERT_FALSE(window.pending());
    for (int i = 0; i < 3; ++i) fs::remove(offFile(i));
    for (int i = 0; i < 3; ++i) off[i]->setX(100 + 200 * i), off[i]->setY(500);  // scrolled in
    window.draw(env);
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
    for (int i = 0; i < 3; ++i) writePicture(offFile(i), colours[i]);  // (the exact frame reads them again)
    SurfaceRenderer exact(makeRenderResources(data.path.string(), log), 1024, 768);
    exact.draw(env);
    EXPECT_EQ(pixelsOf(window.surface()), pixelsOf(exact.surface()));
}

// A hidden panel prepared ahead: its texts and its card are made in spare time and kept
// through frames that do not show it, so the frame that opens it renders no text, and draws
// what a frame drawn from nothing draws. Once other items are prepared, they are let go.
TEST_F(RenderCache, APanelPreparedAheadOpensWithItsTextsMadeBefore) {
    Layer card;
    card.kind = Layer::Kind::Rect;
    card.w = 600, card.h = 400, card.fill = 0xfff8e6, card.radius = 36, card.stroke = 0xc89b3c, card.strokeWidth = 6;
    Layer title;
    title.kind = Layer::Kind::Text;
    title.w = 500, title.h = 60, title.text = "Settings", title.fill = 0x3a2a1a, title.fontSize = 38;
    Layer hint = title;
    hint.y = 80, hint.text = "How close a piece must come", hint.fontSize = 28;
    auto cls = std::make_shared<ClipClass>();
    cls->name = "Panel";
    cls->frames.resize(1);
    cls->frames[0].layers = {card, title, hint};
    env.addClass(cls);
    ClipPtr panel = env.create("Panel");
    panel->setX(200), panel->setY(150), panel->setVisible(false);
    env.root()->addChild(panel);

    SurfaceRenderer window(makeRenderResources(data.path.string(), log), 1024, 768, nullptr, true, false);
    ASSERT_TRUE(window.ok()) << window.error();
    window.draw(env);
    window.prepareItems(env.drawListOf(*panel));
    EXPECT_TRUE(window.warmingAhead());
    for (int i = 0; i < 10 && window.warmingAhead(); ++i) window.warmAhead(1000);
    EXPECT_FALSE(window.warmingAhead());
    EXPECT_EQ(window.textsMade(), 2u);
    for (int i = 0; i < 8; ++i) {  // frames without the panel, each with a change
        clips[0]->setX(100 + i);
        window.draw(env);
    }
    panel->setVisible(true);
    window.draw(env);
    EXPECT_EQ(window.textsMade(), 2u);  // nothing rendered in the frame that opens it
    SurfaceRenderer exact(makeRenderResources(data.path.string(), log), 1024, 768);
    exact.draw(env);
    EXPECT_EQ(pixelsOf(window.surface()), pixelsOf(exact.surface()));

    panel->setVisible(false);
    window.prepareItems({});
    for (int i = 0; i < 5; ++i) window.draw(env);
    panel->setVisible(true);
    window.draw(env);
    EXPECT_EQ(window.textsMade(), 4u);  // let go, so made again
}

// Pictures scaled in one frame are scaled on the workers: the frame equals one that scaled them
// one by one, with either filter, tinted or not.
TEST_F(RenderCache, PicturesScaledTogetherDrawAsTheyDoOneByOne) {
    clips[0]->setScaleX(1.7);
    clips[2]->setScaleY(0.6);
    auto silhouette = std::make_shared<ClipClass>();  // p0 as a flat shape, scaled
    silhouette->name = "T";
    silhouette->frames.resize(1);
    Layer l;
    l.image = "test/p0", l.w = l.h = 100, l.tint = 0x334455;
    silhouette->frames[0].layers.push_back(l);
    env.addClass(silhouette);
    clips.push_back(env.create("T"));
    clips.back()->setY(300);
    env.root()->addChild(clips.back());
    for (Quality q : {Quality::Low, Quality::High}) {
        SCOPED_TRACE(q == Quality::Low ? "low" : "high");
        auto settings = std::make_shared<RenderSettings>();
        settings->quality = q;
        SurfaceRenderer together(makeRenderResources(data.path.string(), log), 1024, 768, settings);
        ASSERT_TRUE(together.ok()) << together.error();
        together.draw(env);
        SurfaceRenderer alone(makeRenderResources(data.path.string(), log), 1024, 768, settings);
        for (size_t i = 0; i < clips.size(); ++i) {
            for (size_t j = 0; j < clips.size(); ++j) clips[j]->setVisible(j <= i);
            alone.draw(env);
        }
        EXPECT_EQ(pixelsOf(alone.surface()), pixelsOf(together.surface()));
    }
    EXPECT_TRUE(log.lines.empty());
}

// Decoded ahead: the pictures of a screen to come are decoded in the background, as many as
// the budget holds in the order named (one too large for what is left is passed over), and
// kept until a screen change takes others; then they go like any picture off screen.
TEST_F(RenderCache, PicturesDecodedAheadAreKeptUntilAScreenChangeTakesOthers) {
    writePicture(data.path / "art" / "test" / "large.png", 0x8844cc, 128);
    render::PictureStore store(data.path.string(), log, nullptr);
    const std::vector<std::string> keys{"test/p0", "test/p1"};
    store.warm({"test/large", "test/p0", "test/p1", "test/p2"}, 2 * 64 * 64 * 4);  // p0 and p1 fit
    auto decoded = [&] {
        store.collect();
        for (const auto& k : keys)
            if (!store.known(k) || !store.known(k)->pixels) return false;
        return true;
    };
    for (int i = 0; i < 2000 && !decoded(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(decoded());
    EXPECT_EQ(store.known("test/p2"), nullptr);  // past the budget
    EXPECT_EQ(store.known("test/large"), nullptr);
    for (int i = 0; i < 3; ++i) fs::remove(file(i));
    for (int i = 0; i < 5; ++i) store.frameDone();  // frames that draw other things keep them
    ASSERT_NE(store.pixels("test/p0"), nullptr);
    EXPECT_EQ(store.pixels("test/p0")->w, 64);

    store.keepOnly({"test/p0"});  // the screen that came shows p0 only
    EXPECT_FALSE(store.known("test/p1")->pixels);
    for (int i = 0; i < 5; ++i) store.frameDone();
    EXPECT_EQ(store.pixels("test/p0"), nullptr);  // no longer kept: looked for again, and gone
    EXPECT_TRUE(log.mentions("picture missing: test/p0"));
}

// The first screen's pictures, decoded before the store exists, are taken whole: pixels,
// size and hit mask, so nothing is decoded again (the files are gone by then); a missing one
// is reported as when it is drawn; one the store decoded itself meanwhile stays its own.
// They are handed over once, and only once named.
TEST_F(RenderCache, PicturesDecodedBeforeTheStoreAreTakenWholeOnce) {
    if (usableCores() < 2)
        GTEST_SKIP() << "one core: nothing is decoded early there, each picture when first drawn";
    auto masks = std::make_shared<PictureMasks>(data.path.string(), log);
    render::PictureStore store(data.path.string(), log, masks);
    EarlyPictures early(data.path.string());
    early.handTo(store);  // nothing named yet
    EXPECT_EQ(store.known("test/p0"), nullptr);

    early.start({"test/p2", "test/p0", "test/none", "test/p1", "test/p0"});
    early.start({"test/other"});  // the first call only
    const render::Picture* own = store.pixels("test/p1");
    ASSERT_NE(own, nullptr);
    early.handTo(store);
    EXPECT_GE(early.decodedAtMs(), 0);
    for (int i = 0; i < 3; ++i) fs::remove(file(i));

    for (const char* key : {"test/p0", "test/p2"}) {
        SCOPED_TRACE(key);
        render::Picture* p = store.pixels(key);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->w, 64);
        EXPECT_FALSE(p->opaque);
    }
    EXPECT_TRUE(masks->opaqueAt("test/p0", 0.9, 0.1));
    EXPECT_FALSE(masks->opaqueAt("test/p0", 0.1, 0.9));
    EXPECT_EQ(store.known("test/p1"), own);
    EXPECT_EQ(store.known("test/none"), nullptr);
    EXPECT_TRUE(log.mentions("picture missing: test/none"));
    EXPECT_EQ(store.known("test/other"), nullptr);

    early.handTo(store);  // once: nothing more
    for (int i = 0; i < 3; ++i) store.frameDone();
    EXPECT_EQ(store.pixels("test/p0"), nullptr);  // given back like any picture, and gone
}

// Decoding ahead may fill what the heaviest frame so far held and the current one does not:
// nothing while the heaviest shows, the pictures gone since then once a lighter one does.
TEST_F(RenderCache, DecodingAheadMayHoldWhatTheHeaviestFrameHeldBeyondThisOne) {
    SurfaceRenderer out(makeRenderResources(data.path.string(), log), 1024, 768);
    ASSERT_TRUE(out.ok()) << out.error();
    out.draw(env);
    EXPECT_EQ(out.aheadBudget(), 0u);
    clips[1]->setVisible(false);  // the 150 x 150 one
    for (int i = 0; i < 6; ++i) out.draw(env);  // its texture is dropped after a few frames
    EXPECT_EQ(out.aheadBudget(), 150u * 150 * 4);
    clips[1]->setVisible(true);
    out.draw(env);
    EXPECT_EQ(out.aheadBudget(), 0u);
}

// Each step changes the scene the way the game does; after each, the frame drawn over the
// previous one (only what changed) must equal the frame drawn whole.
TEST_F(RenderCache, DrawingOnlyWhatChangedGivesTheWholeFramesPixels) {
    auto cls = [&](const std::string& name, std::vector<Layer> layers) {
        auto c = std::make_shared<ClipClass>();
        c->name = name;
        c->frames.resize(1);
        c->frames[0].layers = std::move(layers);
        env.addClass(c);
        ClipPtr clip = env.create(name);
        env.root()->addChild(clip);
        return clip;
    };
    Layer back;
    back.kind = Layer::Kind::Rect;
    back.w = 1024, back.h = 768, back.fill = 0xddeeff;
    Layer panel = back;
    panel.w = 300, panel.h = 120, panel.fill = 0xffcc66, panel.radius = 24, panel.stroke = 0x996600;
    panel.strokeWidth = 5, panel.alpha = 0.8;
    Layer words;
    words.kind = Layer::Kind::Text;
    words.w = 280, words.h = 60, words.text = "Easy Mode", words.fill = 0x203040, words.fontSize = 40;
    Layer ring;
    ring.kind = Layer::Kind::Ring;
    ring.w = ring.h = 120, ring.fill = 0x33aa33, ring.progress = 0.3, ring.thickness = 18;
    ClipPtr ground = cls("Ground", {back});
    env.root()->addChildAt(ground, 0);
    ClipPtr box = cls("Panel", {panel, words});
    box->setX(600), box->setY(500);
    ClipPtr wheel = cls("Wheel", {ring});
    wheel->setX(80), wheel->setY(560);
    // An opaque picture, scaled to a fractional size: what lies under it is not drawn where
    // it covers a changed box, and only there.
    {
        SDL_Surface* w = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(w, nullptr);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(w->pixels) + y * w->pitch)[x] = 0xff000000u | (x * 4 << 16) | (y * 4);
        fs::create_directories(data.path / "art" / "test");
        ASSERT_EQ(IMG_SavePNG(w, (data.path / "art" / "test" / "wall.png").c_str()), 0);
        SDL_FreeSurface(w);
    }
    Layer wallLayer;
    wallLayer.kind = Layer::Kind::Image;
    wallLayer.image = "test/wall";
    wallLayer.x = 0.4, wallLayer.y = 0.3, wallLayer.w = 333.3, wallLayer.h = 250.7;
    ClipPtr wall = cls("Wall", {wallLayer});
    wall->setX(300.6), wall->setY(380.2);
    env.root()->addChildAt(wall, 1);

    SurfaceRenderer part(makeRenderResources(data.path.string(), log), 1024, 768, nullptr, true);
    SurfaceRenderer whole(makeRenderResources(data.path.string(), log), 1024, 768);
    // And with the opaque pictures scaled as they are drawn, a changed box at a time.
    auto drawnScaled = std::make_shared<RenderSettings>();
    drawnScaled->scaledWhenDrawnBytes = 0;
    SurfaceRenderer partScaled(makeRenderResources(data.path.string(), log), 1024, 768, drawnScaled, true);
    ASSERT_TRUE(part.ok() && whole.ok() && partScaled.ok());
    const std::vector<std::pair<std::string, std::function<void()>>> steps = {
        {"first frame", [] {}},
        {"nothing changed", [] {}},
        {"a picture moves under another", [&] { clips[0]->setX(400), clips[0]->setY(110); }},
        {"the one below comes to the top", [&] { env.root()->addChild(clips[0]); }},
        {"a fade", [&] { clips[2]->setAlpha(0.3); }},
        {"hidden", [&] { clips[1]->setVisible(false); }},
        {"shown again, turned", [&] { clips[1]->setVisible(true), clips[1]->setRotation(33); }},
        {"the text gets longer", [&] { box->setText("Hard Mode, for big ones"); }},
        {"the panel grows", [&] { box->setScaleX(1.2), box->setScaleY(1.2); }},
        {"the ring fades and moves", [&] { wheel->setAlpha(0.9), wheel->setX(90); }},
        {"partly off the stage", [&] { clips[0]->setX(-30), clips[0]->setY(720); }},
        {"one leaves the stage", [&] { clips[2]->removeFromParent(); }},
        {"a new one comes", [&] { clips[2]->setX(500), clips[2]->setY(300), env.root()->addChild(clips[2]); }},
        {"a picture moves over the opaque one", [&] { clips[0]->setX(420), clips[0]->setY(480); }},
        {"and across its edge", [&] { clips[0]->setX(612), clips[0]->setY(420); }},
        {"the opaque one moves", [&] { wall->setX(301.3); }},
        {"several at once", [&] {
             for (auto& c : clips) c->setX(c->x() + 7);
             box->setY(480);
         }},
    };
    for (const auto& [what, change] : steps) {
        SCOPED_TRACE(what);
        change();
        part.draw(env);
        whole.draw(env);
        partScaled.draw(env);
        ASSERT_EQ(pixelsOf(part.surface()), pixelsOf(whole.surface()));
        ASSERT_EQ(pixelsOf(partScaled.surface()), pixelsOf(whole.surface()));
    }
}

// The frame of a quality change draws the scaled pictures from their old textures (no
// picture is scaled again in it); the next frames make the new ones and draw them, until
// the frame is the one the new quality gives when drawn from nothing.
TEST_F(RenderCache, AQualityChangeShowsAtOnceThenEndsInTheNewQualitysPixels) {
    for (int i = 0; i < 6; ++i) {  // more scaled pictures, so the change has work to spread
        ClipPtr c = env.create("P1");
        c->setX(100 + 150 * i), c->setY(400);
        c->setScaleX(1 + 0.1 * i);
        env.root()->addChild(c);
    }
    for (Quality from : {Quality::Low, Quality::High}) {
        SCOPED_TRACE(from == Quality::Low ? "low to high" : "high to low");
        const Quality to = from == Quality::Low ? Quality::High : Quality::Low;
        auto settings = std::make_shared<RenderSettings>();
        settings->quality = from;
        SurfaceRenderer window(makeRenderResources(data.path.string(), log), 1024, 768, settings, true, false);
        ASSERT_TRUE(window.ok()) << window.error();
        window.draw(env);
        const std::vector<uint32_t> before = pixelsOf(window.surface());
        EXPECT_FALSE(window.pending());

        settings->quality = to;
        ++settings->version;
        window.draw(env);
        EXPECT_TRUE(window.pending());
        EXPECT_EQ(pixelsOf(window.surface()), before);  // nothing scaled again yet
        int frames = 1;
        while (window.pending() && frames < 50) window.draw(env), ++frames;
        EXPECT_FALSE(window.pending());

        auto fresh = std::make_shared<RenderSettings>();
        fresh->quality = to;
        SurfaceRenderer exact(makeRenderResources(data.path.string(), log), 1024, 768, fresh);
        exact.draw(env);
        EXPECT_EQ(pixelsOf(window.surface()), pixelsOf(exact.surface()));
        EXPECT_NE(pixelsOf(exact.surface()), before);  // the filters do differ here
    }
}

// Where pictures decode on the drawing thread (the browser), a screen whose pictures are not
// decoded yet is held back, a slice of decoding a frame, the output keeping the last frame;
// then it shows exactly as it would have at once, in a frame of its own. The first frame never waits.
TEST_F(RenderCache, ANewScreenWaitsForItsPicturesASliceAFrameWhereDecodingHasNoThreads) {
    auto frameOf = [&](bool spread, int* heldFrames) {
        render::PictureStore store(data.path.string(), log, nullptr, makeCooperative());
        render::Fonts fonts(log);
        render::SurfacePtr out = render::newSurface(1024, 768);
        SDL_Renderer* r = SDL_CreateSoftwareRenderer(out.get());
        EXPECT_NE(r, nullptr) << SDL_GetError();
        std::vector<uint32_t> shown;
        {
            render::Drawer drawer(r, store, fonts, std::make_shared<RenderSettings>());
            drawer.spreadDecoding(spread, 0);  // a slice is one picture
            for (size_t j = 0; j < clips.size(); ++j) clips[j]->setVisible(j == 0);
            drawer.draw(env, 1024, 768);
            EXPECT_FALSE(drawer.held());  // the first frame shows at once
            const std::vector<uint32_t> before = pixelsOf(out.get());
            showAll(true);  // two pictures more: the new screen
            for (*heldFrames = 0; *heldFrames < 10; ++*heldFrames) {
                drawer.draw(env, 1024, 768);
                if (!drawer.held()) break;
                EXPECT_TRUE(drawer.pending());  // the loop comes back for it
                EXPECT_EQ(pixelsOf(out.get()), before);
            }
            EXPECT_FALSE(drawer.pending());
            shown = pixelsOf(out.get());
        }
        SDL_DestroyRenderer(r);
        return shown;
    };
    int held = 0, heldAtOnce = 0;
    const std::vector<uint32_t> spread = frameOf(true, &held), atOnce = frameOf(false, &heldAtOnce);
    // The frame of the change only starts the decoding; p1 decodes in the second held frame,
    // p2 in the third (a slice that used its time does nothing more); then, the slice being
    // spent by each, a frame makes the first item's textures and one the second's; the
    // frame left with one texture to make draws the screen.
    EXPECT_EQ(held, 5);
    EXPECT_EQ(heldAtOnce, 0);
    EXPECT_EQ(spread, atOnce);
    EXPECT_TRUE(log.lines.empty());
}

// Without threads a tall picture decodes a slice of rows a pump, so no frame takes it whole,
// and ends as the same pixels as decoded at once. One cut short fails in its slice, reported
// as broken like any broken picture.
TEST_F(RenderCache, ATallPictureDecodesASliceOfRowsAPumpWhereDecodingHasNoThreads) {
    const fs::path tall = data.path / "art" / "test" / "tall.png";
    {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 40, 300, 32, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(s, nullptr);
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 40; ++x)
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch)[x] =
                    x < y / 8 ? 0 : 0xff000000u | uint32_t(y * 0x010203 + x);
        ASSERT_EQ(IMG_SavePNG(s, tall.c_str()), 0) << SDL_GetError();
        SDL_FreeSurface(s);
    }
    const std::uintmax_t size = fs::file_size(tall);
    fs::copy_file(tall, tall.parent_path() / "cut.png");
    fs::resize_file(tall.parent_path() / "cut.png", size / 2);

    render::PictureStore store(data.path.string(), log, nullptr, makeCooperative());
    ASSERT_EQ(store.decodeLater({"test/tall", "test/cut"}), 2u);
    int pumps = 0;
    for (; store.decodeLater({"test/tall"}) > 0 && pumps < 100; ++pumps) store.pump(0);
    EXPECT_EQ(pumps, 5);  // 300 rows, 64 a pump
    const render::PictureStore::Decoded once = render::PictureStore::decodeFile(data.path.string(), "test/tall");
    ASSERT_TRUE(once.pixels);
    const render::Picture* sliced = store.known("test/tall");
    ASSERT_NE(sliced, nullptr);
    ASSERT_TRUE(sliced->pixels);
    EXPECT_EQ(pixelsOf(sliced->pixels.get()), pixelsOf(once.pixels.get()));
    EXPECT_FALSE(sliced->opaque);
    EXPECT_EQ(once.opaque, sliced->opaque);

    for (; store.decodeLater({"test/cut"}) > 0 && pumps < 100; ++pumps) store.pump(0);
    EXPECT_LT(pumps, 10);
    EXPECT_EQ(store.pixels("test/cut"), nullptr);
    EXPECT_TRUE(log.mentions("picture broken: test/cut")) << (log.lines.empty() ? "" : log.lines[0]);
}

}  // namespace
}  // namespace lp
