// Mutated input scripts against the real binary: good scripts with random bytes and random
// edits replay to exit 0, or stop with exit 2 and "FILE:LINE: message"; never a signal.
#include <gtest/gtest.h>

#include <random>
#include <regex>

#include "monkey.hpp"
#include "proc.hpp"

namespace fs = std::filesystem;

namespace lp::rel {
namespace {

// "a\nb" and "a\nb\n" both give two lines, and an empty text gives none.
std::vector<std::string> splitLines(const std::string& t) {
    std::vector<std::string> out;
    std::istringstream in(t);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Ends the last line with a newline even if the split text had none, so edits that go through
// lines can add one.
std::string join(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
}

// One random edit of a script's text.
std::string mutate(std::string text, std::mt19937_64& rng) {
    // Gives 0 to n - 1. pick(0) gives 0 as well, which is no valid index, so the cases below check
    // for empty text or lists before indexing.
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n ? n - 1 : 0)(rng); };
    // Words at the edges of number parsing: 2147483648 is one above the 32-bit signed maximum,
    // 1e309 overflows a double and 1e-320 is subnormal. The empty token deletes the word but
    // leaves the spaces around it.
    static const std::vector<std::string> kTokens = {
        "-1", "1e309", "nan", "inf", "-inf", "99999999999999999999", "@", "@x+", "@Home_btn+1", "@option1+3,",
        "0x10", "", "\xc3\xa9", "\t", "#", "+5", "1.5", "-0", "1e-320", "@@", "\"", "\\", "\x01", "\x7f",
        "\xff\xfe", "9223372036854775808", "2147483648", "4", "down", "up", "move", "key", "hold", "#seed", "#seed x",
    };
    static const std::vector<std::string> kLines = {
        "up 3", "up 1 @nothing", "move 2 10 10 50", "down 0 -5 -5", "hold @startMC 2500", "tap @Balloon3",
        "key back", "key", "deactivate", "activate", "dump", "tick 3", "wait 0", "wait 500", "quit", "down 4 @drag001_0",
        "move 4 @drop001_0 200", "screenshot", "screenshot mutant.png", "#seed 12", "tap 99999 -99999", "wait",
    };
    // Seven equally likely edits; 6 lands in the default case.
    switch (pick(7)) {
    case 0:  // a byte changed
        // The byte hit may be a newline, which joins two lines, and the new value may equal the
        // old one.
        if (!text.empty()) text[pick(text.size())] = static_cast<char>(pick(256));
        break;
    case 1: {  // random bytes put in
        std::string junk;
        for (size_t i = 0, n = 1 + pick(8); i < n; ++i) junk += static_cast<char>(pick(256));
        // The + 1 lets the junk land after the last byte, and makes an empty text work.
        text.insert(pick(text.size() + 1), junk);
        break;
    }
    case 2:  // a stretch cut out
        if (!text.empty()) {
            const size_t at = pick(text.size());
            // Asks for 1 to 40 bytes; erase stops at the end of the text when fewer remain.
            text.erase(at, 1 + pick(40));
        }
        break;
    case 3: {  // a line doubled or two lines swapped
        auto lines = splitLines(text);
        if (lines.size() >= 2) {
            const size_t a = pick(lines.size()), b = pick(lines.size());
            // Swapping needs a 1 from pick; otherwise a copy of line b goes in before line a. With
            // a equal to b, the swap changes nothing.
            if (pick(2)) std::swap(lines[a], lines[b]);
            else lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(a), lines[b]);
        }
        text = join(lines);
        break;
    }
    case 4: {  // a word replaced by an awkward one
        auto lines = splitLines(text);
        if (!lines.empty()) {
            std::string& l = lines[pick(lines.size())];
            std::vector<size_t> starts;
            // Only spaces separate words: "tap @okbtn" has starts 0 and 4, while a tab counts as
            // part of a word.
            for (size_t i = 0; i < l.size(); ++i)
                if (l[i] != ' ' && (i == 0 || l[i - 1] == ' ')) starts.push_back(i);
            if (!starts.empty()) {
                const size_t s = starts[pick(starts.size())];
                const size_t e = l.find(' ', s);
                l.replace(s, (e == std::string::npos ? l.size() : e) - s, kTokens[pick(kTokens.size())]);
            }
        }
        text = join(lines);
        break;
    }
    case 5:  // cut short
        // Never grows the text; the cut can fall inside a line or leave nothing.
        text.resize(pick(text.size() + 1));
        break;
    default: {  // a whole line put in
        auto lines = splitLines(text);
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(pick(lines.size() + 1)), kLines[pick(kLines.size())]);
        text = join(lines);
    }
    }
    return text;
}

TEST(ScriptMutation, MutatedScriptsEndWithExitZeroOrAFileLineMessage) {
    const int count = std::getenv("LP_MUTANTS") ? std::atoi(std::getenv("LP_MUTANTS")) : 80;
    Scratch dir("mutants");
    // The good scripts: the end-to-end replays, and a short monkey episode.
    std::vector<std::string> good;
    // The order of directory_iterator is unspecified, so despite the fixed seed a mutant number
    // can stand for different text on another machine.
    for (const auto& e : fs::directory_iterator(fs::path(LP_SOURCE_DIR) / "tests/e2e"))
        if (e.path().extension() == ".lps") good.push_back(readText(e.path()));
    const Episode ep = runEpisode(dataDir(), 77, 150);
    good.push_back(scriptText(77, ep.lines, "a monkey episode"));
    // Demands at least one script from the folder besides the monkey episode.
    ASSERT_GE(good.size(), 2u);

    std::mt19937_64 rng(2024);
    int zero = 0, two = 0;
    for (int i = 0; i < count; ++i) {
        // Takes the scripts in turn: with 5 of them, mutant 7 starts from good[2].
        std::string text = good[i % good.size()];
        // One to four edits, each made on the result of the one before.
        for (int k = 0, n = 1 + static_cast<int>(rng() % 4); k < n; ++k) text = mutate(text, rng);
        const fs::path file = dir / ("mutant" + std::to_string(i) + ".lps");
        writeText(file, text);
        // The child works in the scratch folder, so a relative name such as mutant.png resolves
        // there. The mutants share one store folder, so a save by one can be read by the next.
        const ProcResult p = runProcess({gameBinary(), "--headless", "--replay", file.string(), "--data-dir",
                                         (dir / "store").string(), "--seed", "1"},
                                        {{"LITTLE_PUZZLES_DATA", dataDir()}}, dir.path().string());
        // One more than the lines present, so that a message may also point just past the end: 13
        // for a script of 12 lines.
        const size_t lines = splitLines(text).size() + 1;
        // Checked before the exit code, which is just -1 after a signal.
        ASSERT_EQ(p.signal, 0) << file << " ended by signal " << p.signal << "\n" << p.err;
        if (p.exitCode == 0) {
            ++zero;
            fs::remove(file);
            continue;
        }
        ASSERT_EQ(p.exitCode, 2) << file << "\n" << p.err;
        ++two;
        // Every message names the file and a line of it.
        const std::regex where("^" + std::regex_replace(file.string(), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                               R"(:([0-9]+): .+)");
        size_t messages = 0;
        for (const std::string& l : splitLines(p.err)) {
            std::smatch m;
            // Other output on stderr is allowed; only lines of the FILE:LINE form are counted, and
            // one is enough.
            if (!std::regex_match(l, m, where)) continue;
            ++messages;
            const size_t n = std::stoul(m[1]);
            EXPECT_TRUE(n >= 1 && n <= lines) << l;
        }
        EXPECT_GT(messages, 0u) << file << ": exit 2 without FILE:LINE: message\n" << p.err;
        // HasFailure covers the whole test so far, so after one failed check the later rejected
        // mutants are kept too. The folder still goes at the end unless LP_KEEP_TMP is set.
        if (!HasFailure()) fs::remove(file);
    }
    std::cout << count << " mutants: " << zero << " played to the end, " << two << " stopped with FILE:LINE\n";
    // With no rejected script the message check would never have run, so LP_MUTANTS=0 fails here.
    EXPECT_GT(two, 0);
}

}  // namespace
}  // namespace lp::rel
