#include <SDL.h>
#include <SDL_image.h>

#include <cmath>

#include "engine/env.hpp"
#include "platform/render/blend.hpp"
#include "platform/render/raster.hpp"
#include "platform/render/stretch.hpp"
#include "platform/sdl/sdl_internal.hpp"
#include "platform/sdl/sdl_pixels.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;

namespace lp {
namespace {

using test::KeptLog;
using test::TempDir;

TEST(ShowAll, ScalesUniformlyCentredWithTheViewReachingPastTheStage) {
    struct Case { double w, h, scale, offX, offY; Rect view; double controls; };
    const Case cases[] = {
        {1024, 768, 1, 0, 0, {0, 0, 1024, 768}, 1},
        {2048, 1536, 2, 0, 0, {0, 0, 1024, 768}, 1},
        {1280, 768, 1, 128, 0, {-128, 0, 1280, 768}, 1},       // wider: bands at the sides
        {1024, 1024, 1, 0, 128, {0, -128, 1024, 1024}, 1},     // taller: above and below
        {768, 1024, 0.75, 0, 224, {0, -224 / 0.75, 1024, 1024 / 0.75}, 1},  // portrait tablet
        {512, 768, 0.5, 0, 192, {0, -384, 1024, 1536}, 1.5},  // small: the controls grow
        {800, 400, 400.0 / 768, (800 - 1024 * 400.0 / 768) / 2, 0,
         {-(800 * 768 / 400.0 - 1024) / 2, 0, 800 * 768 / 400.0, 768}, 72 / (96 * 400.0 / 768)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        const ShowAll m = showAll(c.w, c.h, 1024, 768);
        EXPECT_DOUBLE_EQ(m.scale, c.scale);
        EXPECT_DOUBLE_EQ(m.offsetX, c.offX);
        EXPECT_DOUBLE_EQ(m.offsetY, c.offY);
        const Point centre = m.toOutput(512, 384), back = m.toStage(centre.x, centre.y);
        EXPECT_NEAR(back.x, 512, 1e-9);
        EXPECT_NEAR(back.y, 384, 1e-9);
        EXPECT_NEAR(centre.x, c.w / 2, 1e-9);
        EXPECT_NEAR(centre.y, c.h / 2, 1e-9);
        const Rect v = viewOf(m, c.w, c.h);
        EXPECT_NEAR(v.x, c.view.x, 1e-9);
        EXPECT_NEAR(v.y, c.view.y, 1e-9);
        EXPECT_NEAR(v.w, c.view.w, 1e-9);
        EXPECT_NEAR(v.h, c.view.h, 1e-9);
        EXPECT_NEAR(controlScaleOf(m), c.controls, 1e-9);
    }
    const ShowAll none = showAll(0, 0, 1024, 768);  // minimised: identity, never a division by zero
    EXPECT_DOUBLE_EQ(none.scale, 1);
    EXPECT_TRUE(viewOf(none, 0, 0).empty());
    const ShowAll wide = showAll(1280, 768, 1024, 768);
    EXPECT_NEAR(wide.toStage(128, 0).x, 0, 1e-9);     // left edge of the stage
    EXPECT_NEAR(wide.toStage(1152, 0).x, 1024, 1e-9); // right edge
    const ShowAll big = showAll(2048, 1600, 1024, 768);
    EXPECT_NEAR(big.toStage(1024, 1568).y, 768, 1e-9);
}

// Pixels of a surface, read as 0xRRGGBB.
class Pixels {
public:
    explicit Pixels(SDL_Surface* s) : s_(SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0)) {}
    explicit Pixels(const std::string& png) {
        SDL_Surface* raw = IMG_Load(png.c_str());
        if (raw) s_ = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(raw);
    }
    ~Pixels() { SDL_FreeSurface(s_); }
    bool ok() const { return s_ != nullptr; }
    int w() const { return s_->w; }
    int h() const { return s_->h; }
    uint32_t at(int x, int y) const {
        return reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s_->pixels) + y * s_->pitch)[x] & 0xffffff;
    }

private:
    SDL_Surface* s_ = nullptr;
};

int channel(uint32_t c, int shift) { return static_cast<int>((c >> shift) & 255); }
bool near(uint32_t a, uint32_t b, int tol) {
    for (int sh : {0, 8, 16})
        if (std::abs(channel(a, sh) - channel(b, sh)) > tol) return false;
    return true;
}
bool close(uint32_t a, uint32_t b) { return near(a, b, 3); }
#define EXPECT_PIXEL(px, x, y, rgb) EXPECT_PRED2(close, (px).at(x, y), rgb) << "at " << (x) << "," << (y)

// Writes a w x h picture whose pixel (x, y) is pixel(x, y), as ARGB.
template <class Pixel>
void writePicture(const fs::path& file, int w, int h, Pixel&& pixel) {
    fs::create_directories(file.parent_path());
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(s, nullptr);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch)[x] = pixel(x, y);
    ASSERT_EQ(IMG_SavePNG(s, file.c_str()), 0) << SDL_GetError();
    SDL_FreeSurface(s);
}

// Writes a 64 x 64 red picture whose top-left quarter is fully transparent.
void writeCornerPicture(const fs::path& file) {
    writePicture(file, 64, 64, [](int x, int y) { return (x < 32 && y < 32) ? 0x00000000u : 0xffff0000u; });
}

Layer rectLayer(double x, double y, double w, double h, uint32_t fill) {
    Layer l;
    l.kind = Layer::Kind::Rect;
    l.x = x, l.y = y, l.w = w, l.h = h;
    l.fill = fill;
    return l;
}

Layer imageLayer(const std::string& key, double x, double y, double w, double h) {
    Layer l;
    l.kind = Layer::Kind::Image;
    l.image = key;
    l.x = x, l.y = y, l.w = w, l.h = h;
    return l;
}

// A stage with one clip per layer list, each placed at (x, y) with a rotation.
class Scene {
public:
    ClipPtr add(const std::string& name, std::vector<Layer> layers, double x = 0, double y = 0, double rot = 0) {
        auto cls = std::make_shared<ClipClass>();
        cls->name = name;
        cls->frames.resize(1);
        cls->frames[0].layers = std::move(layers);
        env.addClass(cls);
        ClipPtr c = env.create(name);
        c->setX(x);
        c->setY(y);
        c->setRotation(rot);
        env.root()->addChild(c);
        return c;
    }
    Env env;
};

class RenderTest : public ::testing::Test {
protected:
    void SetUp() override { writeCornerPicture(data.path / "art" / "test" / "corner.png"); }
    TempDir data;
    KeptLog log;
};

TEST_F(RenderTest, ScreenshotDrawsEveryKindOfLayer) {
    Scene s;
    Layer rounded = rectLayer(300, 600, 200, 100, 0x00ff00);
    rounded.radius = 20, rounded.stroke = 0x000000, rounded.strokeWidth = 6, rounded.alpha = 0.5;
    Layer half = rectLayer(100, 600, 100, 100, 0x000000);
    half.alpha = 0.5;
    Layer tinted = imageLayer("test/corner", 700, 100, 128, 128);
    tinted.tint = 0x224466;
    std::vector<Layer> words;
    for (int align = 0; align < 3; ++align) {  // "Hi" left, centred and right in three boxes side by side
        Layer text;
        text.kind = Layer::Kind::Text;
        text.text = "Hi";
        text.x = 200 * align, text.y = 300, text.w = 200, text.h = 200;
        text.fill = 0x102030, text.fontSize = 64, text.align = align;
        words.push_back(text);
    }
    Layer ring;
    ring.kind = Layer::Kind::Ring;
    ring.x = 600, ring.y = 400, ring.w = 200, ring.h = 200;
    ring.fill = 0xff0000, ring.progress = 0.25, ring.thickness = 30;
    s.add("Flat", {rectLayer(100, 100, 200, 100, 0x3366cc), rounded, half});
    s.add("Pictures", {imageLayer("nowhere/missing", 400, 100, 200, 200), tinted,
                       imageLayer("test/corner", 850, 100, 128, 128)});
    words.push_back(ring);
    s.add("Words", words);
    Layer bar = rectLayer(0, 0, 100, 20, 0x0000ff);
    bar.radius = 4;
    s.add("Turned", {bar}, 850, 600, 90);
    s.add("TurnedPicture", {imageLayer("test/corner", 0, 0, 64, 64)}, 1000, 600, 90);

    auto renderer = makeOffscreenRenderer(data.path.string(), 1024, 768, log);
    const std::string file = (data.path / "shot.png").string();
    ASSERT_TRUE(renderer->screenshot(s.env, file));
    Pixels px(file);
    ASSERT_TRUE(px.ok());
    ASSERT_EQ(px.w(), 1024);
    ASSERT_EQ(px.h(), 768);

    EXPECT_PIXEL(px, 10, 10, 0xffffffu);              // the stage behind everything
    EXPECT_PIXEL(px, 200, 150, 0x3366ccu);            // flat rect
    EXPECT_PIXEL(px, 150, 650, 0x808080u);            // black at half alpha over white
    EXPECT_PIXEL(px, 400, 650, 0x80ff80u);            // rounded fill, half alpha
    EXPECT_PIXEL(px, 302, 650, 0x808080u);            // its outline
    EXPECT_PIXEL(px, 301, 601, 0xffffffu);            // outside its rounded corner

    // The missing picture: a light placeholder with a darker outline, logged once by name.
    const uint32_t inside = px.at(500, 200), edge = px.at(402, 200);
    EXPECT_LT(channel(inside, 8), 0xf0);
    EXPECT_GT(channel(inside, 8), 0xb0);
    EXPECT_LT(channel(edge, 8) + 0x30, channel(inside, 8));
    EXPECT_TRUE(log.mentions("nowhere/missing"));

    // Tinted: the opaque part in the flat colour, the transparent corner shows the stage.
    EXPECT_PIXEL(px, 700 + 96, 100 + 96, 0x224466u);
    EXPECT_PIXEL(px, 700 + 20, 100 + 20, 0xffffffu);
    // Scaled up 2x without darkening its edges: every pixel is red, white or red over white.
    EXPECT_PIXEL(px, 850 + 96, 100 + 96, 0xff0000u);
    for (int x = 850 + 56; x < 850 + 72; ++x) EXPECT_GE(channel(px.at(x, 120), 16), 250) << x;

    // Text: dark pixels, centred vertically, placed by alignment across.
    for (int align = 0; align < 3; ++align) {
        SCOPED_TRACE(testing::Message() << "align " << align);
        const int x0 = 200 * align;
        int minX = 9999, maxX = -1, minY = 9999, maxY = -1;
        for (int y = 300; y < 500; ++y)
            for (int x = x0; x < x0 + 200; ++x)
                if (near(px.at(x, y), 0x102030, 24))
                    minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
        ASSERT_GE(maxX, 0) << "no text drawn";
        EXPECT_NEAR((minY + maxY) / 2.0, 400, 12);
        EXPECT_GT(maxY - minY, 30);
        const double expectedMid = align == 0 ? x0 + (maxX - minX) / 2.0 + 4
                                 : align == 1 ? x0 + 100 : x0 + 196 - (maxX - minX) / 2.0;
        EXPECT_NEAR((minX + maxX) / 2.0, expectedMid, 8);
    }

    // Ring at a quarter: the band from 12 to 3 o'clock only.
    EXPECT_PIXEL(px, 760, 440, 0xff0000u);
    EXPECT_PIXEL(px, 705, 415, 0xff0000u);
    EXPECT_PIXEL(px, 640, 440, 0xffffffu);
    EXPECT_PIXEL(px, 760, 560, 0xffffffu);
    EXPECT_PIXEL(px, 700, 500, 0xffffffu);  // the hole

    // Turned a quarter clockwise about its clip's origin: (50, 10) lands at (840, 650).
    EXPECT_PIXEL(px, 840, 650, 0x0000ffu);
    EXPECT_PIXEL(px, 900, 610, 0xffffffu);
    // The picture turned the same way: its transparent quarter moves to the top right.
    EXPECT_PIXEL(px, 990, 610, 0xffffffu);
    EXPECT_PIXEL(px, 946, 610, 0xff0000u);
    EXPECT_PIXEL(px, 990, 654, 0xff0000u);
}

// Large rounded rectangles (drawn in parts of a small texture) give the pixels their whole
// texture blended onto the frame would: a translucent shadow and an outlined card over a
// picture, one at a fractional place and one mirrored.
// A silhouette (a tinted picture) at its own size, scaled up and scaled down, with either
// filter and with and without alpha, is the picture in the flat colour scaled as SDL scales
// it, then faded and blended over the stage: computed here the long way, from the file.
TEST_F(RenderTest, ASilhouetteIsThePictureInOneColourScaledThenBlended) {
    const fs::path file = data.path / "art" / "test" / "ramp.png";
    ASSERT_NO_FATAL_FAILURE(writePicture(file, 64, 48, [](int x, int y) {  // colours and alphas that differ from pixel to pixel
        return (uint32_t((x * 4 + y * 3) % 256) << 24) | uint32_t(x * 4) << 16 | uint32_t(y * 5) << 8 | 0x40u;
    }));
    constexpr uint32_t kTint = 0x2a5b8c;
    struct Case { double x, y, w, h, alpha; };
    const Case cases[] = {{10, 10, 64, 48, 0.5}, {100, 10, 64, 48, 1}, {200, 10, 150, 101, 1},
                          {400, 10, 150, 101, 0.7}, {600, 10, 37, 29, 1}, {700, 10, 37, 29, 0.4}};
    Scene scene;
    for (const Case& c : cases) {
        Layer l = imageLayer("test/ramp", c.x, c.y, c.w, c.h);
        l.tint = kTint, l.alpha = c.alpha;
        scene.add("S" + std::to_string(int(c.x)), {l});
    }
    for (Quality q : {Quality::Low, Quality::High}) {
        SCOPED_TRACE(q == Quality::Low ? "low" : "high");
        auto settings = std::make_shared<RenderSettings>();
        settings->quality = q;
        SurfaceRenderer renderer(makeRenderResources(data.path.string(), log), 1024, 768, settings);
        ASSERT_TRUE(renderer.ok()) << renderer.error();
        renderer.draw(scene.env);

        SDL_Surface* want = SDL_CreateRGBSurfaceWithFormat(0, 1024, 768, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_FillRect(want, nullptr, 0xffffffffu);
        SDL_Surface* flat = IMG_Load(file.c_str());
        ASSERT_NE(flat, nullptr);
        SDL_Surface* picture = SDL_ConvertSurfaceFormat(flat, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(flat);
        render::onPixels(picture, [&](render::PixelView v) { render::tint(v, kTint); });
        for (const Case& c : cases) {
            SDL_Surface* one = SDL_CreateRGBSurfaceWithFormat(0, int(c.w), int(c.h), 32, SDL_PIXELFORMAT_ARGB8888);
            const int rc = q == Quality::High ? SDL_SoftStretchLinear(picture, nullptr, one, nullptr)
                                              : SDL_SoftStretch(picture, nullptr, one, nullptr);
            ASSERT_EQ(rc, 0) << SDL_GetError();
            render::onPixels(one, [&](render::PixelView v) { render::bakeAlpha(v, render::alpha255(c.alpha)); });
            SDL_SetSurfaceBlendMode(one, SDL_BLENDMODE_BLEND);
            SDL_Rect at{int(c.x), int(c.y), int(c.w), int(c.h)};
            SDL_BlitSurface(one, nullptr, want, &at);
            SDL_FreeSurface(one);
        }
        SDL_FreeSurface(picture);
        const Pixels got(renderer.surface()), expected(want);
        SDL_FreeSurface(want);
        int differ = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 800; ++x)
                if (got.at(x, y) != expected.at(x, y) && differ++ < 5)
                    ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex << got.at(x, y) << " not "
                                  << expected.at(x, y);
        EXPECT_EQ(differ, 0);
    }
    EXPECT_TRUE(log.lines.empty());
}

// Any window of a scaled copy, up or down, with either filter, is that part of the copy SDL
// scales whole: the edges of the copy, its corners, a single pixel, and a window whose first
// column falls between two source pixels.
TEST(Stretch, AWindowOfTheScaledCopyIsThatPartOfTheWholeCopy) {
    struct Size { int sw, sh, dw, dh; };
    const Size sizes[] = {{64, 48, 180, 135}, {37, 23, 101, 77}, {50, 40, 17, 13}, {2, 2, 9, 7}, {30, 20, 30, 61}};
    for (const Size& z : sizes) {
        SDL_Surface* src = SDL_CreateRGBSurfaceWithFormat(0, z.sw, z.sh, 32, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(src, nullptr);
        uint32_t seed = 12345;
        render::onPixels(src, [&](render::PixelView v) {
            for (int y = 0; y < v.h; ++y)
                for (int x = 0; x < v.w; ++x) v.row(y)[x] = seed = seed * 1664525u + 1013904223u;  // every channel varies
        });
        for (bool linear : {true, false}) {
            SCOPED_TRACE(testing::Message() << z.sw << "x" << z.sh << " -> " << z.dw << "x" << z.dh << (linear ? " linear" : " nearest"));
            SDL_Surface* whole = SDL_CreateRGBSurfaceWithFormat(0, z.dw, z.dh, 32, SDL_PIXELFORMAT_ARGB8888);
            ASSERT_EQ(linear ? SDL_SoftStretchLinear(src, nullptr, whole, nullptr) : SDL_SoftStretch(src, nullptr, whole, nullptr), 0)
                << SDL_GetError();
            const SDL_Rect windows[] = {{0, 0, z.dw, z.dh}, {0, 0, 5, 3}, {z.dw - 4, z.dh - 3, 4, 3},
                                        {z.dw / 3, z.dh / 2, z.dw / 2, z.dh / 3 + 1}, {z.dw / 2, 1, 1, 1}};
            for (const SDL_Rect& w : windows) {
                render::PixelBuffer out(w.w, w.h);
                render::onPixels(src, [&](render::PixelView v) { render::stretchPart(v, z.dw, z.dh, w.x, w.y, out.view(), linear); });
                int differ = 0;
                for (int y = 0; y < w.h; ++y)
                    for (int x = 0; x < w.w; ++x) {
                        const uint32_t want = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(whole->pixels) +
                                                                                (w.y + y) * whole->pitch)[w.x + x];
                        if (out.at(x, y) != want && differ++ < 3)
                            ADD_FAILURE() << "window " << w.x << "," << w.y << " " << w.w << "x" << w.h << " at " << x << ","
                                          << y << ": " << std::hex << out.at(x, y) << " not " << want;
                    }
                EXPECT_EQ(differ, 0);
            }
            SDL_FreeSurface(whole);
        }
        SDL_FreeSurface(src);
    }
}

// One colour over a box gives the pixels the software renderer gives: a translucent fill as
// its own fill, one pixel as its blit of a texture of that pixel. Onto a surface with alpha
// and onto a window's kind without, at alphas from none to all, over a box whose width is no
// multiple of four; the pixels around the box stay.
TEST(Blend, AColourOverABoxIsWhatTheRendererDraws) {
    const SDL_Rect box{3, 2, 37, 5};
    auto noise = [](SDL_Surface* s) {
        uint32_t seed = 4242;
        render::onPixels(s, [&](render::PixelView v) {
            for (int y = 0; y < v.h; ++y)
                for (int x = 0; x < v.w; ++x) v.row(y)[x] = seed = seed * 1664525u + 1013904223u;
        });
    };
    auto viewOf = [&](SDL_Surface* s) {
        return render::PixelView{static_cast<uint32_t*>(s->pixels) + box.y * (s->pitch / 4) + box.x, box.w, box.h, s->pitch / 4};
    };
    auto same = [](SDL_Surface* got, SDL_Surface* want) {
        int differ = 0;
        for (int y = 0; y < got->h; ++y)
            for (int x = 0; x < got->w; ++x) {
                const uint32_t g = static_cast<uint32_t*>(got->pixels)[y * (got->pitch / 4) + x];
                const uint32_t w = static_cast<uint32_t*>(want->pixels)[y * (want->pitch / 4) + x];
                if (g != w && differ++ < 3) ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex << g << " not " << w;
            }
        return differ == 0;
    };
    for (uint32_t format : {SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_RGB888})
        for (int a : {0, 1, 71, 128, 200, 254, 255}) {
            SCOPED_TRACE(testing::Message() << SDL_GetPixelFormatName(format) << " alpha " << a);
            SDL_Surface* want = SDL_CreateRGBSurfaceWithFormat(0, 48, 10, 32, format);
            SDL_Surface* got = SDL_CreateRGBSurfaceWithFormat(0, 48, 10, 32, format);
            ASSERT_TRUE(want && got);
            noise(want), noise(got);
            SDL_Renderer* r = SDL_CreateSoftwareRenderer(want);
            ASSERT_NE(r, nullptr);
            SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
            SDL_SetRenderDrawColor(r, 0x12, 0xa7, 0xfe, static_cast<uint8_t>(a));
            SDL_RenderFillRect(r, &box);
            SDL_RenderFlush(r);
            SDL_DestroyRenderer(r);
            render::blendFill(viewOf(got), 0x12a7fe, static_cast<uint8_t>(a), format == SDL_PIXELFORMAT_ARGB8888);
            EXPECT_TRUE(same(got, want)) << "fill";
            if (render::kBlitsAsBlendPixel) {
                noise(want), noise(got);
                const uint32_t pixel = uint32_t(a) << 24 | 0xe0317bu;
                SDL_Surface* src = SDL_CreateRGBSurfaceWithFormat(0, box.w, box.h, 32, SDL_PIXELFORMAT_ARGB8888);
                ASSERT_NE(src, nullptr);
                SDL_FillRect(src, nullptr, pixel);
                SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_BLEND);
                SDL_Rect at = box;
                ASSERT_EQ(SDL_BlitSurface(src, nullptr, want, &at), 0) << SDL_GetError();
                SDL_FreeSurface(src);
                render::blendPixel(viewOf(got), pixel);
                EXPECT_TRUE(same(got, want)) << "blit";
            }
            SDL_FreeSurface(want);
            SDL_FreeSurface(got);
        }
}

// An opaque picture too large to keep scaled is drawn a part at a time from its own pixels:
// the frame is the one its scaled texture gives, with either filter, placed at a fractional
// place and partly off the output, under a translucent picture and with another scaled
// picture that does keep its texture (it has transparent pixels).
TEST_F(RenderTest, APictureScaledAsItIsDrawnShowsAsItsScaledTextureWould) {
    ASSERT_NO_FATAL_FAILURE(writePicture(data.path / "art" / "test" / "wall.png", 64, 48, [](int x, int y) {
        return 0xff000000u | uint32_t(x * 4) << 16 | uint32_t((x * y) % 256) << 8 | uint32_t(y * 5);
    }));
    Scene scene;
    scene.add("Wall", {imageLayer("test/wall", 0.4, 0.3, 1100.7, 700.2)}, -20.3, 30.6);
    Layer shade = imageLayer("test/corner", 0, 0, 300, 300);
    shade.alpha = 0.6;
    scene.add("Shade", {shade, imageLayer("test/corner", 400, 100, 130, 130)}, 100, 200);
    for (Quality q : {Quality::Low, Quality::High}) {
        SCOPED_TRACE(q == Quality::Low ? "low" : "high");
        std::vector<uint32_t> frames[2];
        for (int i = 0; i < 2; ++i) {
            auto settings = std::make_shared<RenderSettings>();
            settings->quality = q;
            settings->scaledWhenDrawnBytes = i == 0 ? 0 : UINT64_MAX;
            SurfaceRenderer renderer(makeRenderResources(data.path.string(), log), 1024, 768, settings);
            ASSERT_TRUE(renderer.ok()) << renderer.error();
            renderer.draw(scene.env);
            const Pixels px(renderer.surface());
            for (int y = 0; y < 768; ++y)
                for (int x = 0; x < 1024; ++x) frames[i].push_back(px.at(x, y));
        }
        size_t differ = 0;
        for (size_t k = 0; k < frames[0].size(); ++k)
            if (frames[0][k] != frames[1][k] && differ++ < 3)
                ADD_FAILURE() << "at " << k % 1024 << "," << k / 1024 << ": " << std::hex << frames[0][k] << " not " << frames[1][k];
        EXPECT_EQ(differ, 0u);
        EXPECT_NE(frames[0][400 * 1024 + 500], 0xffffffu);  // (the wall shows)
    }
    EXPECT_TRUE(log.lines.empty());
}

// A translucent dim over the stage, a translucent pill sliced along its length only and partly
// off the output, a translucent shadow and an outlined opaque card (mirrored), each drawn in
// parts, give the pixels SDL gives filling the dim and blitting each rectangle's whole texture.
TEST_F(RenderTest, ALargeRoundedRectangleDrawsAsItsWholeTextureWould) {
    Scene under;
    under.add("Ground", {imageLayer("test/corner", 0, 0, 1024, 768)});
    Scene s;
    s.add("Ground", {imageLayer("test/corner", 0, 0, 1024, 768)});
    Layer shadow = rectLayer(0, 0, 720, 570, 0x000000);
    shadow.radius = 36, shadow.alpha = 0.18;
    Layer card = rectLayer(0, 0, 620, 470, 0xfff8e6);
    card.radius = 36, card.stroke = 0xc89b3c, card.strokeWidth = 6.25;
    Layer dim = rectLayer(0, 0, 1024, 768, 0x1a2b3c);  // square: a plain fill
    dim.alpha = 0.45;
    Layer band = rectLayer(0, 0, 2857, 164, 0xffffff);  // a pill, sliced along its length only
    band.radius = 82, band.alpha = 0.28;
    s.add("Dim", {dim});
    s.add("Band", {band}, -900, 600);
    s.add("Shadow", {shadow}, 158.4, 115.6);
    ClipPtr mirrored = s.add("Card", {card}, 780.2, 99.7);
    mirrored->setScaleX(-1);
    auto res = makeRenderResources(data.path.string(), log);
    SurfaceRenderer out(res, 1024, 768), expected(res, 1024, 768);
    ASSERT_TRUE(out.ok() && expected.ok());
    out.draw(s.env);
    expected.draw(under.env);
    SDL_Renderer* fill = SDL_CreateSoftwareRenderer(expected.surface());
    ASSERT_NE(fill, nullptr);
    SDL_SetRenderDrawBlendMode(fill, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(fill, 0x1a, 0x2b, 0x3c, render::alpha255(0.45));
    SDL_RenderFillRect(fill, nullptr);
    SDL_RenderFlush(fill);
    SDL_DestroyRenderer(fill);
    using render::RectLook, render::PixelView, render::alpha255;
    struct Whole { RectLook look; int x, y; };
    for (const Whole& w : {Whole{{2857, 164, 82, 0, 0xffffff, 0, alpha255(0.28)}, -900, 600},
                           Whole{{720, 570, 36, 0, 0x000000, 0, alpha255(0.18)}, 158, 116},
                           Whole{{620, 470, 36, 6.25, 0xfff8e6, 0xc89b3c, 255}, 160, 100}}) {
        ASSERT_TRUE(render::sliceRect(w.look).sliced());
        SDL_Surface* t = SDL_CreateRGBSurfaceWithFormat(0, w.look.w, w.look.h, 32, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(t, nullptr);
        render::rasteriseRect(w.look, PixelView{static_cast<uint32_t*>(t->pixels), t->w, t->h, t->pitch / 4});
        SDL_SetSurfaceBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_Rect at{w.x, w.y, t->w, t->h};
        SDL_BlitSurface(t, nullptr, expected.surface(), &at);
        SDL_FreeSurface(t);
    }
    Pixels got(out.surface()), want(expected.surface());
    int wrong = 0;
    for (int y = 0; y < 768; ++y)
        for (int x = 0; x < 1024; ++x)
            if (got.at(x, y) != want.at(x, y) && ++wrong < 4)
                ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex << got.at(x, y) << " not " << want.at(x, y);
    EXPECT_EQ(wrong, 0);
}

// The stage shows centred; past it the output shows what lies beyond the stage's edges, and
// is black where nothing is drawn.
TEST_F(RenderTest, BandsShowWhatLiesPastTheStageAndTheStageScales) {
    Scene s;
    s.add("Full", {rectLayer(0, 0, 1024, 768, 0xcc3300), rectLayer(-60, 300, 50, 50, 0x00ff00),
                   rectLayer(300, 800, 50, 50, 0x0000ff)});
    auto res = makeRenderResources(data.path.string(), log);
    struct Case { int w, h; int stageX0, stageX1, stageY0, stageY1; };
    for (const Case c : {Case{1280, 768, 128, 1152, 0, 768}, Case{512, 600, 0, 512, 108, 492}}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        SurfaceRenderer out(res, c.w, c.h);
        ASSERT_TRUE(out.ok()) << out.error();
        out.draw(s.env);
        Pixels px(out.surface());
        const double k = (c.stageX1 - c.stageX0) / 1024.0;
        EXPECT_PIXEL(px, c.stageX0 + 2, c.stageY0 + 2, 0xcc3300u);
        EXPECT_PIXEL(px, c.stageX1 - 2, c.stageY1 - 2, 0xcc3300u);
        if (c.stageX0 > 0) {
            EXPECT_PIXEL(px, c.stageX0 - 2, 10, 0x000000u);  // side bands
            EXPECT_PIXEL(px, c.stageX1 + 2, 10, 0x000000u);
            EXPECT_PIXEL(px, c.stageX0 - int(35 * k), c.stageY0 + int(325 * k), 0x00ff00u);  // left of the stage
        }
        if (c.stageY1 < c.h) {
            EXPECT_PIXEL(px, 10, c.stageY1 + 2, 0x000000u);  // bands above and below
            EXPECT_PIXEL(px, 10, c.stageY0 - 2, 0x000000u);
            EXPECT_PIXEL(px, int(325 * k), c.stageY0 + int(825 * k), 0x0000ffu);  // below it
        }
    }
}

// The game asks for low quality on its screens and high in the settings; both draw smooth.
TEST_F(RenderTest, LowQualityStillDrawsScaledPicturesSmooth) {
    Scene s;
    s.add("Big", {imageLayer("test/corner", 0, 0, 256, 256)});  // 4x
    auto settings = std::make_shared<RenderSettings>();
    auto device = makeSdlDevice(settings);
    SurfaceRenderer out(makeRenderResources(data.path.string(), log), 1024, 768, settings);
    ASSERT_TRUE(out.ok()) << out.error();
    // Across the edge of the transparent quarter: linear filtering mixes red into white.
    auto mixedPixels = [&] {
        out.draw(s.env);
        Pixels px(out.surface());
        int mixed = 0;
        for (int x = 100; x < 160; ++x) mixed += !close(px.at(x, 60), 0xffffff) && !close(px.at(x, 60), 0xff0000);
        return mixed;
    };
    EXPECT_GT(mixedPixels(), 0);
    device->setQuality(Quality::Low);
    EXPECT_EQ(device->quality(), Quality::Low);  // (what the game chose, as traced)
    EXPECT_GT(mixedPixels(), 0);
    device->setQuality(Quality::High);
    EXPECT_GT(mixedPixels(), 0);
}

// The masks decoded by the service itself and those the renderer hands over as it decodes
// the pictures for drawing are the same.
TEST_F(RenderTest, HitMaskFollowsThePicturesAlphaHoweverItWasDecoded) {
    Scene s;
    s.add("Pictures", {imageLayer("test/corner", 0, 0, 64, 64)});
    auto drawn = std::make_shared<PictureMasks>(data.path.string(), log);
    SurfaceRenderer out(makeRenderResources(data.path.string(), log, drawn), 1024, 768);
    ASSERT_TRUE(out.ok()) << out.error();
    out.draw(s.env);
    const PictureMasks own(data.path.string(), log);
    struct Case { double u, v; bool opaque; };
    const Case cases[] = {
        {0.1, 0.1, false}, {0.45, 0.45, false},  // the transparent quarter
        {0.55, 0.1, true}, {0.1, 0.55, true}, {0.9, 0.9, true},
        {-0.1, 0.7, false}, {1.0, 0.7, false},   // outside the picture
    };
    for (const Case& c : cases) {
        EXPECT_EQ(drawn->opaqueAt("test/corner", c.u, c.v), c.opaque) << "drawn " << c.u << "," << c.v;
        EXPECT_EQ(own.opaqueAt("test/corner", c.u, c.v), c.opaque) << "own " << c.u << "," << c.v;
    }
    EXPECT_TRUE(own.opaqueAt("nowhere/missing", 0.1, 0.1));
    EXPECT_TRUE(log.mentions("picture missing: nowhere/missing"));
}

// A picture wider than 4096 px is refused before it is decoded, by the renderer and by the
// masks alike: one log line names it, it is drawn as a placeholder and its whole box takes
// touches, as with a broken picture.
TEST_F(RenderTest, APictureTooLargeIsRefusedWithOneLineAndLeftOut) {
    {
        SDL_Surface* wide = SDL_CreateRGBSurfaceWithFormat(0, 4100, 8, 32, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(wide, nullptr);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 4100; ++x)
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(wide->pixels) + y * wide->pitch)[x] =
                    x < 2050 ? 0xff0000ffu : 0;
        ASSERT_EQ(IMG_SavePNG(wide, (data.path / "art" / "test" / "wide.png").c_str()), 0) << SDL_GetError();
        SDL_FreeSurface(wide);
    }
    Scene s;
    s.add("Wide", {imageLayer("test/wide", 0, 0, 400, 200)});
    auto masks = std::make_shared<PictureMasks>(data.path.string(), log);
    EXPECT_TRUE(masks->opaqueAt("test/wide", 0.9, 0.5));  // refused: its whole box takes touches
    SurfaceRenderer out(makeRenderResources(data.path.string(), log, masks), 1024, 768);
    ASSERT_TRUE(out.ok()) << out.error();
    out.draw(s.env);
    Pixels px(out.surface());
    EXPECT_PIXEL(px, 100, 100, 0xd9d9d9u);  // the placeholder, not the picture's blue
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("test/wide"), std::string::npos) << log.lines[0];
    EXPECT_NE(log.lines[0].find("picture too large: test/wide (art/test/wide.png): 4100 x 8 px"), std::string::npos)
        << log.lines[0];
}

TEST_F(RenderTest, ScreenshotIntoAMissingFolderFails) {
    Scene s;
    auto renderer = makeOffscreenRenderer(data.path.string(), 1024, 768, log);
    EXPECT_FALSE(renderer->screenshot(s.env, (data.path / "no" / "such" / "shot.png").string()));
    EXPECT_TRUE(log.mentions("screenshot"));
}

}  // namespace
}  // namespace lp
