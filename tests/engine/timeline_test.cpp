// Timelines: frame scripts, jumps, labels, and which clips the env advances.
#include <gtest/gtest.h>

#include "engine/content.hpp"
#include "engine/env.hpp"
#include "helpers.hpp"

namespace lp {
namespace {

using test::boxClass;

TEST(Timeline, StopOnFrameOneHoldsAPlayingClass) {
    Env env;
    auto cls = boxClass("Blink", 10, 3);
    cls->playing = true;
    cls->frames[0].scripts = test::scripts({"stop"});
    auto c = std::make_shared<Clip>(&env, cls, "b");
    EXPECT_FALSE(c->isPlaying());  // frame 1's script ran on creation
    env.advance(5);
    EXPECT_EQ(c->currentFrame(), 1);

    // play() does not run the current frame's scripts again. If it did, the stop on frame 1 would
    // hold the clip here for good.
    c->play();
    env.tick();
    EXPECT_EQ(c->currentFrame(), 2);
    env.tick();
    EXPECT_EQ(c->currentFrame(), 3);
    env.tick();  // wraps to 1, whose script stops it again
    EXPECT_EQ(c->currentFrame(), 1);
    EXPECT_FALSE(c->isPlaying());
    env.tick();
    EXPECT_EQ(c->currentFrame(), 1);
}

// A 181-frame sweep as the content authors write it: one FRAME with a count.
TEST(Timeline, LastFrameJumpsBackAndEmits) {
    Env env;
    std::vector<std::string> images;
    // The single entry expands to 181 frames. "scripts" goes to the first of them and "endScripts"
    // to the last, so the ring rests on frame 1 and acts again only on frame 181.
    const auto rep = parseClasses("classes/ring.json", R"({"classes": [{
        "name": "Ring",
        "frames": [{"count": 181,
                    "layers": [{"type": "ring", "x": -50, "y": -50, "w": 100, "h": 100, "sweep": {"progress": [0, 1]}}],
                    "scripts": ["stop"],
                    "endScripts": ["gotoAndStop 1", "emit ringFull"]}]
    }]})", env, images);
    // The message is evaluated only when the assertion fails, so errors[0] is not read from an
    // empty list.
    ASSERT_TRUE(rep.ok()) << rep.errors[0];
    ClipPtr ring = env.create("Ring");
    ASSERT_EQ(ring->totalFrames(), 181);
    env.root()->addChild(ring);

    int emits = 0, frameAtEmit = 0;
    int64_t tickAtEmit = 0;
    ring->on("ringFull", "t", [&](Event& e) {
        ++emits;
        frameAtEmit = ring->currentFrame();
        tickAtEmit = env.ticks();
        EXPECT_FALSE(e.bubbles);
    });
    // Starting at frame 2 steps past the stop on frame 1.
    ring->gotoAndPlay(2);
    const int64_t start = env.ticks();
    // 178 ticks lead from frame 2 to frame 180, one before the frame that emits.
    env.advance(178);
    EXPECT_EQ(ring->currentFrame(), 180);
    EXPECT_EQ(emits, 0);
    // The sweep follows the frame: frame 91 of 181 is half way.
    ring->gotoAndStop(91);
    // Progress runs from 0 on frame 1 to 1 on frame 181, so frame 91 gives (91 - 1) / (181 - 1) =
    // 0.5.
    const auto items = env.drawList();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_NEAR(items[0].layer->progress, 0.5, 1e-12);
    // Jumps take no ticks, so this detour leaves the count from start intact: 178 ticks so far and
    // one more to frame 181 make 179.
    ring->gotoAndPlay(180);

    env.tick();
    EXPECT_EQ(emits, 1);
    EXPECT_EQ(tickAtEmit - start, 179);
    // A jump does not cut off the rest of its frame's scripts: the emit listed after it still
    // runs, with the clip already on frame 1.
    EXPECT_EQ(frameAtEmit, 1);  // the jump ran before the emit
    EXPECT_EQ(ring->currentFrame(), 1);
    EXPECT_FALSE(ring->isPlaying());
    env.advance(10);
    EXPECT_EQ(emits, 1);
}

TEST(Timeline, GotoByNumberAndLabel) {
    Env env;
    auto cls = boxClass("Balloon", 10, 12);
    cls->labels = {{"explode", 11}};
    auto c = std::make_shared<Clip>(&env, cls, "b");
    c->gotoAndStop("explode");
    EXPECT_EQ(c->currentFrame(), 11);
    c->gotoAndStop("nope");  // unknown label: nothing happens
    EXPECT_EQ(c->currentFrame(), 11);
    c->gotoAndPlay("nope");
    EXPECT_FALSE(c->isPlaying());
    // Numbers outside the timeline are clamped to its ends, 0 to frame 1 and 99 to frame 12,
    // whereas an unknown label is ignored.
    c->gotoAndStop(0);
    EXPECT_EQ(c->currentFrame(), 1);
    c->gotoAndStop(99);
    EXPECT_EQ(c->currentFrame(), 12);
    EXPECT_EQ(c->frameOfLabel("explode"), 11);
    // Frames count from 1, which leaves 0 free to mean that there is no such label.
    EXPECT_EQ(c->frameOfLabel("nope"), 0);
}

TEST(Timeline, FrameScriptsAreReadOnceIntoTheirParts) {
    using Op = FrameScript::Op;
    struct Case { const char* text; Op op; bool byLabel; int frame; const char* arg; };
    const Case good[] = {
        {"stop", Op::Stop, false, 0, ""},
        {"play", Op::Play, false, 0, ""},
        {"remove", Op::Remove, false, 0, ""},
        {"emit burst", Op::Emit, false, 0, "burst"},
        {"gotoAndStop 12", Op::GotoAndStop, false, 12, "12"},
        {"gotoAndPlay explode", Op::GotoAndPlay, true, 0, "explode"},
        {"gotoAndPlay 3a", Op::GotoAndPlay, true, 0, "3a"},  // not a number: a label
    };
    for (const Case& c : good) {
        SCOPED_TRACE(c.text);
        const auto s = FrameScript::parse(c.text);
        ASSERT_TRUE(s.has_value());
        EXPECT_EQ(s->op, c.op);
        EXPECT_EQ(s->byLabel, c.byLabel);
        // The frame number is compared only for jumps by number; the other scripts have no use for
        // it.
        if (!c.byLabel && (c.op == Op::GotoAndStop || c.op == Op::GotoAndPlay)) {
            EXPECT_EQ(s->frame, c.frame);
        }
        EXPECT_EQ(s->arg, c.arg);
        EXPECT_EQ(s->text(), c.text);
    }
    // Names are matched by case, and a script with a missing or a surplus word is refused as a
    // whole, not read in part.
    for (const char* bad : {"", "jump 3", "stop now", "emit", "emit a b", "gotoAndStop", "gotoAndStop 1 2", "Stop"})
        EXPECT_FALSE(FrameScript::parse(bad).has_value()) << '"' << bad << '"';
}

TEST(Timeline, JumpsByNumberAndByLabelLandWhereTheySay) {
    Env env;
    auto cls = boxClass("Jump", 10, 6);
    cls->labels = {{"end", 6}};
    // The vector counts from 0 and frames from 1, so frames[1] is frame 2 and frames[3] is frame
    // 4.
    cls->frames[1].scripts = test::scripts({"gotoAndStop end"});
    cls->frames[3].scripts = test::scripts({"gotoAndPlay 2"});
    auto c = std::make_shared<Clip>(&env, cls, "j");
    // No tick is needed: entering a frame by a jump runs its scripts at once, so the whole chain
    // 4, 2, 6 ends inside this call.
    c->gotoAndPlay(4);  // 4 jumps to 2, whose script jumps to the label and stops
    EXPECT_EQ(c->currentFrame(), 6);
    EXPECT_FALSE(c->isPlaying());
}

TEST(Timeline, JumpLoopsInScriptsEnd) {
    Env env;
    auto cls = boxClass("Loop", 10, 2);
    cls->frames[0].scripts = test::scripts({"gotoAndPlay 2"});
    cls->frames[1].scripts = test::scripts({"gotoAndPlay 1"});
    // The loop already starts here, since creating a clip runs the scripts of frame 1.
    auto c = std::make_shared<Clip>(&env, cls, "l");  // would recurse forever without a guard
    env.tick();
    // Where the loop is cut is left open; the test asks only that the calls return and the clip
    // rests on an existing frame.
    EXPECT_GE(c->currentFrame(), 1);
    EXPECT_LE(c->currentFrame(), 2);
}

TEST(Timeline, RemoveScriptDropsTheLastOwnerSafely) {
    Env env;
    auto cls = boxClass("Pop", 10, 3);
    cls->frames[2].scripts = test::scripts({"remove", "emit gone"});  // emits after leaving: the clip must still be alive
    auto c = std::make_shared<Clip>(&env, cls, "pop");
    env.root()->addChild(c);
    int gone = 0;
    c->on("gone", "k", [&](Event&) { ++gone; });
    c->play();
    // Counted while the clip is alive, so that the check below finds exactly one clip fewer,
    // whatever else the env holds.
    const size_t live = env.liveClips();
    ClipWeak w = c;
    c.reset();  // only the root holds it now
    // The first tick reaches frame 2 and the second frame 3, where "remove" takes away the last
    // owner while the clip's own scripts are still running.
    env.advance(2);
    EXPECT_EQ(gone, 1);
    EXPECT_TRUE(w.expired());
    EXPECT_EQ(env.liveClips(), live - 1);
    // Nothing ever stopped the clip; its destruction alone takes it out of the count.
    EXPECT_EQ(env.playingCount(), 0u);
    EXPECT_TRUE(env.root()->children().empty());
}

TEST(Timeline, HeldClipsPlayOffStageAndDroppedOnesStop) {
    Env env;
    // Neither clip gets a parent: these pointers are their only owners, and playing does not keep
    // a clip alive. After two ticks the held one has gone from frame 1 to 3.
    auto held = std::make_shared<Clip>(&env, boxClass("A", 10, 4), "held");
    auto dropped = std::make_shared<Clip>(&env, boxClass("B", 10, 4), "dropped");
    held->play();
    dropped->play();
    EXPECT_EQ(env.playingCount(), 2u);
    dropped.reset();
    EXPECT_EQ(env.playingCount(), 1u);
    env.advance(2);
    EXPECT_EQ(held->currentFrame(), 3);
    EXPECT_TRUE(env.busy());
}

TEST(Timeline, OneFramePlayingClipChangesNothing) {
    Env env;
    auto c = test::addBox(env, env.root(), "one", 0, 0);
    c->play();
    EXPECT_TRUE(c->isPlaying());
    // The play flag is set, but with a single frame there is nowhere to go, so the clip does not
    // make the env busy and ticking leaves the generation unchanged.
    EXPECT_FALSE(env.busy());
    const uint64_t g = env.generation();
    env.advance(3);
    EXPECT_EQ(env.generation(), g);
    EXPECT_EQ(c->currentFrame(), 1);
}

}  // namespace
}  // namespace lp
