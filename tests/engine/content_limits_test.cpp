// Content that is out of bounds: numbers no double holds, classes that multiply
// themselves, files that never end. Each is a content error naming its file and
// field; none may abort, hang or exhaust memory.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/content.hpp"
#include "engine/env.hpp"
#include "helpers.hpp"

namespace lp {
namespace {

namespace fs = std::filesystem;

std::string allErrors(const LoadReport& r) {
    std::string s;
    for (const std::string& e : r.errors) s += "\n  " + e;
    return s;
}

bool hasLine(const LoadReport& r, const std::string& line) {
    for (const std::string& e : r.errors)
        if (e.rfind(line, 0) == 0) return true;
    return false;
}

// Death-test children that could run away are stopped by an alarm and, where no
// sanitizer owns the address space, by a cap on memory.
void boundChild() {
    alarm(30);
#if !defined(__SANITIZE_ADDRESS__)
    const rlimit as{2UL << 30, 2UL << 30};
    setrlimit(RLIMIT_AS, &as);
#endif
}

TEST(ContentNumbers, OutOfRangeIsAnErrorNamingFileAndField) {
    struct Case { const char* name; const char* file; const char* json; bool classes; const char* error; };
    const Case cases[] = {
        {"a layout's x", "layouts/board001.json", R"({"instances": [{"name": "a", "position": 1, "x": 1e400}]})",
         false, "layouts/board001.json: instances[0].x: number out of range"},
        {"a negative one", "layouts/board001.json",
         R"({"instances": [{"name": "a", "position": 1}, {"name": "b", "position": 2, "y": -2e999}]})", false,
         "layouts/board001.json: instances[1].y: number out of range"},
        {"a class's layer", "classes/common.json",
         R"({"classes": [{"name": "A", "frames": [{"layers": [{"type": "rect", "w": 1e400}]}]}]})", true,
         "classes/common.json: classes[0].frames[0].layers[0].w: number out of range"},
        {"inside a sweep pair", "classes/common.json",
         R"({"classes": [{"name": "A", "frames": [{"count": 3, "layers": [{"type": "rect", "sweep": {"x": [0, 1e400]}}]}]}]})",
         true, "classes/common.json: classes[0].frames[0].layers[0].sweep.x[1]: number out of range"},
        {"after nested entries", "classes/common.json",
         R"({"classes": [{"name": "A", "children": [{"name": "b"}, {"name": "c", "labels": {}}]},
                         {"name": "B", "frames": [{}, {"count": 1E+400}]}]})",
         true, "classes/common.json: classes[1].frames[1].count: number out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Env env;
        Layout layout;
        std::vector<std::string> images;
        LoadReport r;
        ASSERT_NO_THROW(r = c.classes ? parseClasses(c.file, c.json, env, images) : parseLayout(c.file, c.json, layout));
        ASSERT_EQ(r.errors.size(), 1u) << allErrors(r);
        EXPECT_TRUE(hasLine(r, c.error)) << allErrors(r);
        EXPECT_TRUE(layout.instances.empty());  // the file is not half loaded
    }
}

// ---- files on disk -------------------------------------------------------------------

using ContentFiles = test::ContentDir;

TEST_F(ContentFiles, AnOutOfRangeNumberInTheManifestIsReported) {
    write("manifest.json", R"({"stage": {"width": 1024, "height": 1e400}, "layouts": []})");
    Env env;
    Layout layout;
    LoadReport r;
    ASSERT_NO_THROW(r = load(env, layout));
    EXPECT_EQ(r.errors, (std::vector<std::string>{"manifest.json: stage.height: number out of range (1e400)"}));
    EXPECT_EQ(layout.stageHeight, 768);
    EXPECT_NO_THROW(stageSizeOf(dir_.string()));
}

TEST_F(ContentFiles, AFileOverTheCapIsReportedUnread) {
    write("manifest.json", R"({"classes": ["classes/big.json", "classes/ok.json"]})");
    {
        // Valid JSON of 16 MiB and a little more: a comment-free run of spaces inside an object.
        std::ofstream big(dir_ / "classes/big.json");
        big << R"({"classes": [{"name": "Big"}])";
        big << std::string((16u << 20) + 16, ' ') << "}";
    }
    write("classes/ok.json", R"({"classes": [{"name": "Ok"}]})");
    Env env;
    Layout layout;
    const LoadReport r = load(env, layout);
    EXPECT_EQ(r.errors, (std::vector<std::string>{"classes/big.json: larger than 16 MiB, not read"})) << allErrors(r);
    EXPECT_FALSE(env.hasClass("Big"));
    EXPECT_TRUE(env.hasClass("Ok"));
}

// A device that never ends is refused unread (it is no regular file), in bounded memory.
TEST_F(ContentFiles, ADeviceThatNeverEndsIsRefusedUnread) {
    if (!fs::exists("/dev/zero")) GTEST_SKIP() << "no /dev/zero";
    write("manifest.json", R"({"layouts": ["layouts/endless.json"]})");
    fs::create_symlink("/dev/zero", dir_ / "layouts/endless.json");
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            boundChild();
            Env env;
            Layout layout;
            const LoadReport r = load(env, layout);
            const bool ok = r.errors == std::vector<std::string>{"layouts/endless.json: cannot read the file"};
            if (!ok) fprintf(stderr, "errors:%s\n", allErrors(r).c_str());
            _exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// ---- classes that contain themselves -------------------------------------------------------

constexpr const char* kTwin = R"({"classes": [
  {"name": "Twin", "frames": [{"layers": [{"type": "rect", "w": 4, "h": 4}]}],
   "children": [{"name": "a", "class": "Twin"}, {"name": "b", "class": "Twin"}]},
  {"name": "Chain", "children": [{"name": "next", "class": "Chain"}]}]})";

TEST(ClassBreadth, ATwiceSelfContainingClassIsReportedByName) {
    Env env;
    std::vector<std::string> images;
    const LoadReport r = parseClasses("classes/twin.json", kTwin, env, images);
    ASSERT_EQ(r.errors.size(), 1u) << allErrors(r);
    EXPECT_TRUE(hasLine(r, "classes/twin.json: classes[0]: class \"Twin\" builds more than 10000 clips")) << allErrors(r);
    // One child of its own class is deep but not broad: the depth guard keeps it small, no error.
    EXPECT_TRUE(env.hasClass("Chain"));
}

TEST(ClassBreadth, BuildingOneInstanceStopsAtTheClipLimit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Without a limit this builds 2^33 clips: run it where an alarm and a memory cap can stop it.
    EXPECT_EXIT(
        {
            boundChild();
            Env env;
            std::vector<std::string> images;
            parseClasses("classes/twin.json", kTwin, env, images);
            const size_t before = env.liveClips();
            ClipPtr twin = env.create("Twin");
            const size_t built = env.liveClips() - before;
            ClipPtr chain = env.create("Chain");  // the depth guard alone: 33 clips
            const size_t chained = env.liveClips() - before - built;
            const bool ok = twin && built == 10000 && chained == 33;
            if (!ok) fprintf(stderr, "built %zu, chained %zu\n", built, chained);
            _exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace lp
