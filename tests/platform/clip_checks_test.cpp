// The packs' clips checked on a worker: queued ahead as jobs, not run on the caller's thread,
// and answered as the check itself answers, once per file as it stands.
#include <filesystem>

#include "platform/common/clip_checks.hpp"
#include "platform/common/media_checks.hpp"
#include "test_support.hpp"

namespace lp {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::readFile;
using test::writeFile;

TEST(ClipChecks, ChecksAreJobsAheadAndAnswerAsTheCheckDoes) {
    TempDir dir;
    const std::string good = readFile(fs::path(LP_SOURCE_DIR) / "content/sounds/voices/it/Apple.ogg");
    const fs::path apple = dir.path / "Apple.ogg", lion = dir.path / "Lion.ogg", gone = dir.path / "Gone.ogg";
    writeFile(apple, good);
    writeFile(lion, good.substr(0, good.size() / 2));
    auto bg = makeCooperative();
    Background* jobs = bg.get();
    ClipChecks checks(std::move(bg));
    checks.ahead({apple.string(), lion.string(), apple.string()});
    EXPECT_EQ(jobs->pending(), 2u) << "one job a file, none run on this thread yet";
    double ms = 0;
    EXPECT_EQ(checks.refusal(apple.string(), "Apple", &ms), "");
    EXPECT_NEAR(ms, oggLengthMs(apple.string()), 50);
    EXPECT_EQ(checks.refusal(lion.string(), "Lion", nullptr), voiceFileRefusal(lion.string(), "Lion", true));
    EXPECT_NE(checks.refusal(lion.string(), "Lion", nullptr), "");
    EXPECT_EQ(checks.refusal(gone.string(), "Gone", nullptr), "voice file missing: " + gone.string());
    EXPECT_EQ(jobs->pending(), 0u);
    // The same file written again is checked again.
    writeFile(lion, good + good.substr(0, 10));
    checks.ahead({lion.string()});
    EXPECT_EQ(jobs->pending(), 1u);
    EXPECT_NE(checks.refusal(lion.string(), "Lion", nullptr), "");
}

}  // namespace
}  // namespace lp
