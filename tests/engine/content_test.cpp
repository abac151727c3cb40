// The content loader: what loads, and errors that name the file and the field.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/content.hpp"
#include "engine/env.hpp"
#include "helpers.hpp"

namespace lp {
namespace {

namespace fs = std::filesystem;

// Matches by prefix: rfind with a start of 0 can only succeed at the very beginning of an error,
// so an expected string may stop early and leave out detail such as the JSON parser's own wording
// after "bad JSON: ". It doesn't notice extra errors, so the table tests below compare the number
// of errors as well.
bool hasLine(const LoadReport& r, const std::string& line) {
    for (const std::string& e : r.errors)
        if (e.rfind(line, 0) == 0) return true;
    return false;
}

// Puts a line break before each error, so the list can be streamed straight after another failure
// message. A report without errors gives an empty string.
std::string allErrors(const LoadReport& r) {
    std::string s;
    for (const std::string& e : r.errors) s += "\n  " + e;
    return s;
}

// Balloon has two frame entries but eleven frames, because the second entry carries a count of 10.
// The label "explode" counts from 1, so 2 is the first burst frame. Tile mixes a rect, a text and
// a child that sets its width but no height, which gives the test below something to check for
// both text and sizing.
const char* kGoodClasses = R"({"classes": [
  {"name": "Balloon", "playing": false, "touchable": true,
   "labels": {"explode": 2},
   "frames": [
     {"layers": [{"type": "image", "image": "noto/balloon", "x": -60, "y": -80, "w": 120, "h": 160, "tint": "#2D4a1e"}],
      "scripts": ["stop"]},
     {"count": 10,
      "layers": [{"type": "image", "image": "art/burst", "x": -60, "y": -60, "w": 120, "h": 120,
                  "sweep": {"alpha": [1, 0], "w": [120, 240]}}],
      "endScripts": ["remove"]}
   ]},
  {"name": "Tile",
   "frames": [{"layers": [
     {"type": "rect", "x": -60, "y": -60, "w": 120, "h": 120, "radius": 24, "fill": "#ffd54a", "stroke": "#b8860b", "strokeWidth": 5},
     {"type": "text", "text": "Easy Mode", "x": -160, "y": -22, "w": 320, "h": 44, "size": 32, "color": "#3a2a1a", "align": "center"}]}],
   "children": [{"name": "pop", "class": "Balloon", "x": 10, "width": 60}]}
]})";

// Checks first the parsed class, with its frames, scripts and sweep positions, and then a clip
// built from it. The split helps to tell a parsing failure from one in building or playing the
// clip.
TEST(Content, GoodClassesLoad) {
    Env env;
    std::vector<std::string> images;
    const LoadReport r = parseClasses("classes/common.json", kGoodClasses, env, images);
    ASSERT_TRUE(r.ok()) << allErrors(r);
    // Keys come out in the order the layers name them. The burst picture is listed once although
    // its entry stands for ten frames, and the rect and text layers add nothing.
    EXPECT_EQ(images, (std::vector<std::string>{"noto/balloon", "art/burst"}));
    auto balloon = env.classOf("Balloon");
    ASSERT_NE(balloon, nullptr);
    ASSERT_EQ(balloon->frames.size(), 11u);  // 1 + a count of 10
    // The frames vector counts from 0, while labels and goto calls count from 1. An entry's
    // "scripts" go on a frame at its start and its "endScripts" on its last one, so "remove" sits
    // at index 10 and index 1 has no script.
    EXPECT_EQ(test::scriptTexts(balloon->frames[0].scripts), (std::vector<std::string>{"stop"}));
    EXPECT_TRUE(balloon->frames[1].scripts.empty());
    EXPECT_EQ(test::scriptTexts(balloon->frames[10].scripts), (std::vector<std::string>{"remove"}));
    // Across a counted entry t runs from 0 on the first frame to 1 on the last. Ten frames
    // therefore have nine steps of 1/9 between them, and a sweep reaches both its end values
    // exactly.
    EXPECT_DOUBLE_EQ(balloon->frames[1].t, 0);
    EXPECT_DOUBLE_EQ(balloon->frames[10].t, 1);
    // The authored colour mixes upper and lower case hex digits. Using value_or(0) turns a missing
    // tint into an ordinary mismatch instead of reading an empty optional.
    EXPECT_EQ(balloon->frames[0].layers[0].tint.value_or(0), 0x2d4a1eu);

    ClipPtr tile = env.create("Tile");
    ASSERT_NE(tile, nullptr);
    // The clip's text comes from the text layer in Tile's only frame.
    EXPECT_EQ(tile->text(), "Easy Mode");
    ClipPtr pop = tile->childByName("pop");
    ASSERT_NE(pop, nullptr);
    // The authored width wins over the picture's own 120, while x stays as written and isn't
    // scaled with it.
    EXPECT_DOUBLE_EQ(pop->width(), 60);
    EXPECT_DOUBLE_EQ(pop->x(), 10);
    // The burst frames sweep: half way through them the picture is half faded and 1.5 times as wide.
    pop->gotoAndStop(1 + 1 + 9 / 2);
    // 9 / 2 is integer division, so the target is frame 1 + 1 + 4 = 6. That is index 5, the fifth
    // of the ten burst frames, where t = 4/9. The layer is copied, so the checks don't depend on
    // how long the returned list lives.
    const Layer swept = pop->currentLayers().at(0);
    // At t = 4/9 alpha is 1 - 4/9, about 0.556, and the width is 120 + 120 * 4/9, about 173.3. The
    // small tolerance allows for floating point rounding.
    EXPECT_NEAR(swept.alpha, 1 - 4.0 / 9, 1e-12);
    EXPECT_NEAR(swept.w, 120 + 120 * 4.0 / 9, 1e-12);
}

// One row of the tables used by the class and the layout test below. A row passes when the number
// of errors, the start of each expected error and the number of surviving entries all agree.
struct BadDoc {
    const char* name;
    // Only a label handed to the parser, which puts it at the front of its errors. The text to
    // parse comes from json, so these tables need nothing on disk.
    const char* file;
    const char* json;
    std::vector<std::string> errors;  // each the start of an error line
    size_t kept;                      // classes or instances that still load
};

// The rows also fix how far a fault reaches. A wrong type on the class itself, such as "playing":
// "yes", loses the whole class, while a bad layer, label, script or child leaves the class in
// place. In the row on frame counts, the entry with count 0 adds no frame, so three entries make
// two frames: label 2 is accepted and label 9 is out of range.
TEST(Content, BadClassDocumentsNameFileAndField) {
    const BadDoc docs[] = {
        {"bad JSON", "classes/a.json", R"({"classes": [)", {"classes/a.json: bad JSON: "}, 0},
        {"not an object", "classes/a.json", R"([1, 2])", {"classes/a.json: expected an object"}, 0},
        {"classes not an array", "classes/a.json", R"({"classes": 3})", {"classes/a.json: classes: expected an array"}, 0},
        {"class without a name, the next still loads", "classes/a.json",
         R"({"classes": [{"frames": []}, {"name": "Ok"}]})", {"classes/a.json: classes[0].name: missing"}, 1},
        {"duplicate class", "classes/a.json", R"({"classes": [{"name": "A"}, {"name": "A"}]})",
         {"classes/a.json: classes[1].name: duplicate class \"A\""}, 1},
        {"a bad layer is skipped, its class kept", "classes/b.json",
         R"({"classes": [{"name": "A", "frames": [{"layers": [{"type": "rect", "x": "left"}, {"type": "blob"}, {"type": "rect", "fill": "#12345"}, {"w": 1}]}]}]})",
         {"classes/b.json: classes[0].frames[0].layers[0].x: expected a number",
          "classes/b.json: classes[0].frames[0].layers[1].type: unknown layer type \"blob\"",
          "classes/b.json: classes[0].frames[0].layers[2].fill: expected a colour \"#rrggbb\"",
          "classes/b.json: classes[0].frames[0].layers[3].type: missing"},
         1},
        {"image layers need a picture key", "classes/b.json",
         R"({"classes": [{"name": "A", "frames": [{"layers": [{"type": "image"}, {"type": "image", "image": "apple.png"}]}]}]})",
         {"classes/b.json: classes[0].frames[0].layers[0].image: missing",
          "classes/b.json: classes[0].frames[0].layers[1].image: expected an image key"},
         1},
        {"bad sweeps", "classes/b.json",
         R"({"classes": [{"name": "A", "frames": [{"layers": [{"type": "ring", "sweep": {"fill": [0, 1]}}, {"type": "ring", "sweep": {"progress": [0]}}]}]}]})",
         {"classes/b.json: classes[0].frames[0].layers[0].sweep.fill: not a sweepable field",
          "classes/b.json: classes[0].frames[0].layers[1].sweep.progress: expected [from, to] numbers"},
         1},
        {"frame count and scripts", "classes/c.json",
         R"({"classes": [{"name": "A", "labels": {"end": 2, "far": 9, "bad": "x"},
             "frames": [{"count": 0}, {"scripts": ["stop", "jump 3", "gotoAndStop nowhere", "gotoAndPlay 7", 4]}, {}]}]})",
         {"classes/c.json: classes[0].frames[0].count: expected a whole number from 1 to 10000",
          "classes/c.json: classes[0].labels.far: expected a frame number from 1 to 2",
          "classes/c.json: classes[0].labels.bad: expected a frame number",
          "classes/c.json: classes[0].frames[1].scripts[1]: unknown script \"jump 3\"",
          "classes/c.json: classes[0].frames[1].scripts[2]: unknown label \"nowhere\"",
          "classes/c.json: classes[0].frames[1].scripts[3]: frame 7 is out of range",
          "classes/c.json: classes[0].frames[1].scripts[4]: expected a string"},
         1},
        {"wrong types on a class", "classes/d.json", R"({"classes": [{"name": "A", "playing": "yes", "touchable": 1}]})",
         {"classes/d.json: classes[0].playing: expected true or false",
          "classes/d.json: classes[0].touchable: expected true or false"},
         0},
        {"a child of an unknown class", "classes/e.json",
         R"({"classes": [{"name": "A", "children": [{"name": "x", "class": "Ghost"}, {"name": "y", "x": true}]}]})",
         {"classes/e.json: classes[0].children[1].x: expected a number",
          "classes/e.json: classes[0].children[0].class: unknown class \"Ghost\""},
         1},
        {"unknown fields are reported, the entry kept", "classes/f.json",
         R"({"classes": [{"name": "A", "colour": 1, "frames": [{"layers": [{"type": "rect", "wide": 3}]}]}]})",
         {"classes/f.json: classes[0].colour: unknown field",
          "classes/f.json: classes[0].frames[0].layers[0].wide: unknown field"},
         1},
    };
    for (const BadDoc& d : docs) {
        SCOPED_TRACE(d.name);
        // A new Env for each row, because many rows define a class named "A" and a shared library
        // would already hold it.
        Env env;
        std::vector<std::string> images;
        const LoadReport r = parseClasses(d.file, d.json, env, images);
        // Needed beside the prefix checks: those prove that the expected errors are there, and the
        // count shows that nothing else was reported. The order of the errors is left open.
        EXPECT_EQ(r.errors.size(), d.errors.size()) << allErrors(r);
        for (const std::string& e : d.errors) EXPECT_TRUE(hasLine(r, e)) << "wanted: " << e << allErrors(r);
        // Counts survivors by looking up just these two names, each lookup adding 0 or 1. A new
        // row must name its surviving classes "A" or "Ok", or they won't be counted. In the
        // duplicate row "A" counts once.
        size_t n = 0;
        for (const char* c : {"A", "Ok"}) n += env.hasClass(c);
        EXPECT_EQ(n, d.kept);
    }
    // The surviving child list lost the instance of the unknown class and the bad one.
    Env env;
    std::vector<std::string> images;
    // The same unknown class as in the table, but without the second, badly typed child, so an
    // empty list here can only come from dropping the unknown one. Class "A" itself must still be
    // registered, since the next line reads through it.
    parseClasses("classes/e.json", R"({"classes": [{"name": "A", "children": [{"name": "x", "class": "Ghost"}]}]})", env, images);
    EXPECT_TRUE(env.classOf("A")->children.empty());
}

// Here a bad field on an instance drops that instance and leaves its neighbours: in the first row
// "x": "12" is a string, so four of five remain. Faults inside an inline class are milder. A bad
// layer or an unknown child class is reported, but the instance that holds it is kept, as in the
// rows for board003 and board004.
TEST(Content, BadLayoutDocumentsNameFileAndField) {
    const BadDoc docs[] = {
        {"a bad x skips that instance only", "layouts/board001.json",
         R"({"instances": [{"name": "a", "position": 1}, {"name": "b", "position": 1}, {"name": "c", "position": 2},
                           {"name": "d", "x": "12", "position": 3}, {"name": "e", "positions": [3, 5]}]})",
         {"layouts/board001.json: instances[3].x: expected a number"}, 4},
        {"positions", "layouts/menu.json",
         R"({"instances": [{"name": "a"}, {"name": "b", "positions": [5, 2]}, {"name": "c", "position": 19},
                           {"name": "d", "positions": [1]}, {"name": "e", "positions": [1, 2], "position": 1}]})",
         {"layouts/menu.json: instances[0].positions: missing", "layouts/menu.json: instances[1].positions: expected 1 <= FIRST <= LAST <= 18",
          "layouts/menu.json: instances[2].position: expected a whole number from 1 to 18",
          "layouts/menu.json: instances[3].positions: expected [FIRST, LAST]",
          "layouts/menu.json: instances[4].position: give \"positions\" or \"position\", not both"},
         0},
        {"instance fields", "layouts/menu.json",
         R"({"instances": [{"position": 1, "visible": 0}, {"position": 1, "frame": 0}, {"position": 1, "alpha": 2},
                           {"position": 1, "text": 5}, {"position": 1, "width": -3}, {"position": 1, "name": 7},
                           {"position": 1, "class": "Tile", "frames": []}, 4]})",
         {"layouts/menu.json: instances[0].visible: expected true or false",
          "layouts/menu.json: instances[1].frame: expected a whole number from 1",
          "layouts/menu.json: instances[2].alpha: expected a number from 0 to 1",
          "layouts/menu.json: instances[3].text: expected a string",
          "layouts/menu.json: instances[4].width: expected a number from 0",
          "layouts/menu.json: instances[5].name: expected a string",
          "layouts/menu.json: instances[6].class: give a class or inline frames/labels/children, not both",
          "layouts/menu.json: instances[7]: expected an object"},
         0},
        {"unknown class", "layouts/board002.json",
         R"({"instances": [{"name": "a", "class": "Tile", "position": 1}, {"name": "b", "class": "Nope", "position": 1}]})",
         {"layouts/board002.json: instances[1].class: unknown class \"Nope\""}, 1},
        {"inline classes are checked like library ones", "layouts/board003.json",
         R"({"instances": [{"name": "box", "position": 1, "frames": [{"layers": [{"type": "rect", "fill": "red"}]}],
                            "children": [{"name": "k", "class": "Nope"}]}]})",
         {"layouts/board003.json: instances[0].frames[0].layers[0].fill: expected a colour",
          "layouts/board003.json: instances[0].children[0].class: unknown class \"Nope\""},
         1},
        {"corners and continuations", "layouts/board004.json",
         R"({"instances": [{"name": "a", "position": 1, "anchor": "middle"},
                           {"name": "b", "position": 1, "frames": [{"layers": [
                              {"type": "image", "image": "art/bg", "extend": {"up": [{"image": "derived/x"}]}},
                              {"type": "image", "image": "art/bg", "extend": {"left": [{"image": "derived/x"}, {"image": "derived/y"}]}},
                              {"type": "image", "image": "art/bg", "extend": {"top": [{"image": "art/x"}]}},
                              {"type": "image", "image": "art/bg", "extend": {"top": [{"image": "derived/x", "depth": -1}]}},
                              {"type": "rect", "reach": "up"}]}]}]})",
         {"layouts/board004.json: instances[0].anchor: expected \"top-left\", \"top-right\", \"bottom-left\" or \"bottom-right\"",
          "layouts/board004.json: instances[1].frames[0].layers[0].extend.up: unknown side (expected top, bottom, left or right)",
          "layouts/board004.json: instances[1].frames[0].layers[1].extend.left[0].depth: missing (only the last piece stretches to the view's edge)",
          "layouts/board004.json: instances[1].frames[0].layers[2].extend.top[0]: expected {\"image\": \"derived/NAME\", \"depth\": N}",
          "layouts/board004.json: instances[1].frames[0].layers[3].extend.top[0].depth: expected a positive number",
          "layouts/board004.json: instances[1].frames[0].layers[4].reach: expected \"sides\" or \"all\""},
         1},  // (b, without what was wrong in its layers)
    };
    for (const BadDoc& d : docs) {
        SCOPED_TRACE(d.name);
        Env env;
        // Several rows refer to "Tile", so the library needs a class of that name. Without it they
        // would report an unknown class on top of the errors they list. One empty frame is enough,
        // as nothing is drawn.
        auto tile = std::make_shared<ClipClass>();
        tile->name = "Tile";
        tile->frames.resize(1);
        env.addClass(tile);
        Layout layout;
        // The layout is new for each row, so its upper limit of 18 positions is the default and no
        // manifest is involved.
        const LoadReport r = parseLayout(d.file, d.json, layout, env);
        EXPECT_EQ(r.errors.size(), d.errors.size()) << allErrors(r);
        for (const std::string& e : d.errors) EXPECT_TRUE(hasLine(r, e)) << "wanted: " << e << allErrors(r);
        // Survivors are counted directly in the layout, so these rows, unlike the class rows, may
        // use whatever instance names they like.
        EXPECT_EQ(layout.instances.size(), d.kept);
    }
}

// Follows one instance from JSON through its definition to a live clip. The chosen values mostly
// differ from what an untouched clip would be expected to have, so a field lost on the way shows
// up.
TEST(Content, LayoutInstancesKeepTheirAuthoredState) {
    Env env;
    Layout layout;
    const LoadReport r = parseLayout("layouts/menu.json", R"({"instances": [
        {"name": "title", "position": 2, "x": 512, "y": 100, "rotation": -10, "alpha": 0.5, "visible": false,
         "touchable": false, "frame": 2, "playing": true, "text": "Hello", "scaleX": 2, "height": 40,
         "frames": [{"layers": [{"type": "text", "text": "x", "w": 100, "h": 20}]}, {"layers": [{"type": "text", "text": "y", "w": 100, "h": 20}]}]}
    ]})", layout, env);
    ASSERT_TRUE(r.ok()) << allErrors(r);
    ASSERT_EQ(layout.instances.size(), 1u);
    // A single "position" is stored as a range whose two ends are equal.
    EXPECT_EQ(layout.instances[0].first, 2);
    EXPECT_EQ(layout.instances[0].last, 2);
    ClipPtr c = env.instantiate(layout.instances[0].def);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->name(), "title");
    EXPECT_EQ(c->x(), 512);
    EXPECT_EQ(c->rotation(), -10);
    EXPECT_EQ(c->alpha(), 0.5);
    EXPECT_FALSE(c->visible());
    EXPECT_FALSE(c->touchable());
    // Starting on frame 2 and playing are both kept: choosing a frame does not stop the clip.
    EXPECT_EQ(c->currentFrame(), 2);
    EXPECT_TRUE(c->isPlaying());
    // The instance's own text replaces the "y" that the layer on frame 2 would show.
    EXPECT_EQ(c->text(), "Hello");
    EXPECT_EQ(c->scaleX(), 2);
    // The height is authored as a size and becomes a scale: the text layer is 20 high, so 40 / 20
    // gives a scaleY of 2. scaleX is 2 because it was written that way.
    EXPECT_DOUBLE_EQ(c->height(), 40);
    EXPECT_DOUBLE_EQ(c->scaleY(), 2);
}

// What entering a position may draw: every frame's pictures of its instances and their children,
// each once, bottom first; other positions' instances not; a class that holds itself ends.
TEST(Content, ImagesAtAPositionAreThoseItsInstancesMayShow) {
    Env env;
    // Builds an image layer with only a key and a size, which is all that collecting pictures
    // needs here.
    auto image = [](const std::string& key) {
        Layer l;
        l.image = key, l.w = l.h = 10;
        return l;
    };
    auto def = [](const std::string& name, const std::string& cls) {
        ChildDef d;
        d.name = name, d.cls = cls;
        return d;
    };
    // Registers a class from plain lists: each inner list holds the picture keys of one frame,
    // bottom first. A child uses the same string as its name and its class, so a class listed
    // twice gives two children with the same name.
    auto cls = [&](const std::string& name, std::vector<std::vector<std::string>> frames,
                   std::vector<std::string> children) {
        auto c = std::make_shared<ClipClass>();
        c->name = name;
        for (auto& f : frames) {
            c->frames.emplace_back();
            for (auto& k : f) c->frames.back().layers.push_back(image(k));
        }
        for (auto& k : children) c->children.push_back(def(k, k));
        env.addClass(c);
    };
    // "noto/apple" appears in both frames, to show that a picture repeated across frames is listed
    // once.
    cls("Piece", {{"noto/apple"}, {"noto/apple", "art/glow"}}, {});
    // Names "Loop" before that class is registered, which works because a child refers to its
    // class by name and the lookup comes later.
    cls("Board", {{"art/bg-orchard"}}, {"Piece", "Piece", "Loop"});
    cls("Loop", {{"art/ring"}}, {"Loop"});
    cls("Home", {{"art/home"}}, {});
    cls("Tile", {{"art/tile"}}, {});
    Layout layout;
    // The two numbers are the first and last position, both included. "gone" names a class that
    // was not registered and must simply add no pictures.
    layout.instances = {{def("home", "Home"), 1, 18},
                        {def("board", "Board"), 2, 2},
                        {def("tile", "Tile"), 1, 1},
                        {def("gone", "NoSuchClass"), 2, 2}};
    // At position 2 "home" comes first, as it is first in the layout. Then comes the board's own
    // background, ahead of its children's pictures. The first Piece adds the apple and the glow,
    // the second adds nothing new, and Loop adds its ring once although it contains itself.
    EXPECT_EQ(imagesAt(layout, env, 2),
              (std::vector<std::string>{"art/home", "art/bg-orchard", "noto/apple", "art/glow", "art/ring"}));
    EXPECT_EQ(imagesAt(layout, env, 1), (std::vector<std::string>{"art/home", "art/tile"}));
    // Position 19 lies just past the end of the widest range, 1 to 18, so the list is empty and
    // not an error.
    EXPECT_TRUE(imagesAt(layout, env, 19).empty());
}

// A content folder on disk: a manifest, two class files naming each other's classes, a layout.
using test::ContentDir;

// Mixes good and bad entries in one folder, to show that a missing file, two bad labels and an
// unknown class don't stop the rest from loading.
TEST_F(ContentDir, LoadsEverythingTheManifestNames) {
    write("manifest.json", R"({"stage": {"width": 800, "height": 600}, "positions": 18,
        "labels": {"2": "F001", "4": "F002", "30": "F099", "x": "F003"},
        // comments are allowed in content files
        "classes": ["classes/menu.json", "classes/common.json", "classes/missing.json"],
        "layouts": ["layouts/menu.json"]})");
    // The manifest lists this file before the one that defines "Button", so child classes can't be
    // judged until the later class files have been read.
    write("classes/menu.json", R"({"classes": [{"name": "Menu", "children": [{"name": "b", "class": "Button"}]}]})");
    write("classes/common.json", R"({"classes": [{"name": "Button", "frames": [{"layers": [{"type": "image", "image": "art/button"}]}]}]})");
    write("layouts/menu.json", R"({"instances": [{"name": "menu", "class": "Menu", "positions": [1, 18]},
        {"name": "ghost", "class": "Ghost", "position": 3},
        {"name": "icon", "position": 2, "frames": [{"layers": [{"type": "image", "image": "noto/cat-face"}]}]}]})");
    Env env;
    Layout layout;
    const LoadReport r = loadContent(dir_.string(), env, layout);
    // One for the missing class file, two for the labels "30" and "x", and one for the "Ghost"
    // instance.
    EXPECT_EQ(r.errors.size(), 4u) << allErrors(r);
    EXPECT_TRUE(hasLine(r, "classes/missing.json: cannot read the file")) << allErrors(r);
    EXPECT_TRUE(hasLine(r, "manifest.json: labels.30: expected a position from 1 to 18")) << allErrors(r);
    EXPECT_TRUE(hasLine(r, "manifest.json: labels.x: expected a position")) << allErrors(r);
    EXPECT_TRUE(hasLine(r, "layouts/menu.json: instances[1].class: unknown class \"Ghost\"")) << allErrors(r);
    EXPECT_EQ(layout.stageWidth, 800);
    EXPECT_EQ(layout.stageHeight, 600);
    // stageSizeOf gets only the folder, without an Env or a Layout, and must agree with what the
    // loader stored.
    EXPECT_EQ(stageSizeOf(dir_.string()).x, 800);
    EXPECT_EQ(stageSizeOf(dir_.string()).y, 600);
    // Bad labels are left out one by one. The good ones stay, with their JSON string keys turned
    // into numbers.
    EXPECT_EQ(layout.labels, (std::map<int, std::string>{{2, "F001"}, {4, "F002"}}));
    // "ghost" is dropped, so "icon" moves up to index 1.
    ASSERT_EQ(layout.instances.size(), 2u);
    EXPECT_EQ(layout.instances[0].last, 18);
    // Covers pictures from library classes as well as from classes written inline in a layout,
    // with the library's first.
    EXPECT_EQ(layout.images, (std::vector<std::string>{"art/button", "noto/cat-face"}));
    // Menu names Button from a later file: its child is kept.
    ClipPtr menu = env.instantiate(layout.instances[0].def);
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(menu->childByName("b"), nullptr);
}

// Loads three times into the same Env and Layout. r is replaced on each load, so its errors belong
// to the latest one only.
TEST_F(ContentDir, MissingOrBrokenManifest) {
    Env env;
    Layout layout;
    LoadReport r = loadContent(dir_.string(), env, layout);
    // Compares the whole list, so a missing manifest must give this one error and no follow-up
    // errors about absent fields.
    EXPECT_EQ(r.errors, (std::vector<std::string>{"manifest.json: cannot read the file"}));
    write("manifest.json", "{\"stage\": ");
    r = loadContent(dir_.string(), env, layout);
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_TRUE(hasLine(r, "manifest.json: bad JSON: ")) << allErrors(r);
    // Three unrelated fields are wrong at once and each must be reported, so loading can't stop at
    // the first bad one.
    write("manifest.json", R"({"stage": {"width": "wide"}, "positions": 0, "classes": "all"})");
    r = loadContent(dir_.string(), env, layout);
    EXPECT_TRUE(hasLine(r, "manifest.json: stage.width: expected a number")) << allErrors(r);
    EXPECT_TRUE(hasLine(r, "manifest.json: positions: expected a whole number from 1")) << allErrors(r);
    EXPECT_TRUE(hasLine(r, "manifest.json: classes: expected an array")) << allErrors(r);
    // The rejected 0 is not stored, and the position count stays at 18.
    EXPECT_EQ(layout.positions, 18);
}

// Runs each manifest through both loadContent and stageSizeOf, since a difference between them
// would give the window another size than the stage laid out in it. A value out of range discards
// the pair: 16385 by 600 gives 1024 by 768, not 1024 by 600. A missing value only takes its own
// default, so a lone width of 800 gives 800 by 768. The upper limit of 16384 is itself allowed.
TEST_F(ContentDir, TheStageSizeHasOneRuleForTheLoaderAndTheWindow) {
    // A null error means that the manifest must load without any error.
    struct Case { const char* stage; double w, h; const char* error; };
    const Case cases[] = {
        {R"({"width": 1280, "height": 16384})", 1280, 16384, nullptr},
        {R"({"width": 16385, "height": 600})", 1024, 768, "manifest.json: stage.width: expected a number from 1 to 16384"},
        {R"({"width": 800, "height": 0})", 1024, 768, "manifest.json: stage.height: expected a number from 1 to 16384"},
        {R"({"width": 800})", 800, 768, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        write("manifest.json", std::string(R"({"stage": )") + c.stage + "}");
        // Fresh objects for each case, so a size left from the case before can't pass for a
        // default.
        Env env;
        Layout layout;
        const LoadReport r = loadContent(dir_.string(), env, layout);
        EXPECT_EQ(layout.stageWidth, c.w);
        EXPECT_EQ(layout.stageHeight, c.h);
        const Point p = stageSizeOf(dir_.string());
        EXPECT_EQ(p.x, c.w);
        EXPECT_EQ(p.y, c.h);
        if (c.error) EXPECT_TRUE(hasLine(r, c.error)) << allErrors(r);
        else EXPECT_TRUE(r.ok()) << allErrors(r);
    }
    // With no manifest at all, stageSizeOf still returns the default size. The last case had a
    // width of 800, so getting 1024 also shows that the earlier answer isn't remembered.
    fs::remove(dir_ / "manifest.json");
    EXPECT_EQ(stageSizeOf(dir_.string()).x, 1024);
    EXPECT_EQ(stageSizeOf(dir_.string()).y, 768);
}

}  // namespace
}  // namespace lp
