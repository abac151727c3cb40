// The script parser: every malformed line is reported as FILE:LINE: message,
// good lines read back as they were meant, and no input crashes it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>

#include "automation/script.hpp"

namespace lp {
namespace {

using Op = ScriptLine::Op;

// Feeds script text to parseScript and loadScript and checks both results: the parsed lines and
// the list of error messages. Tables pin the exact wording of errors and the written form of good
// lines, which formatScriptLine must produce and the parser must read back unchanged. The last
// test drops exact expectations and sends random and damaged scripts through checkOutcome, which
// holds the parser to rules that apply to any input. BadLine pairs one faulty line with its
// message, without the file and line prefix that the test adds.
struct BadLine {
    const char* line;
    const char* message;
};

// The messages are compared whole, so a change of wording or of a limit in the parser has to be
// made here too. The limits agree with each other: 86400000 ms at 60 ticks a second is 5184000
// ticks.
TEST(ScriptParse, BadLinesAreReportedWithFileAndLine) {
    const BadLine cases[] = {
        {"jump 1 2", "unknown command 'jump'"},
        {"Wait 10", "unknown command 'Wait'"},
        {"dow\x01n 1 2 3", "unknown command 'dow\\x01n'"},
        {"wait", "wait: missing MS"},
        {"wait 10 20", "wait: unexpected argument '20'"},
        {"wait abc", "wait: MS must be a number, not 'abc'"},
        {"wait 0x10", "wait: MS must be a number, not '0x10'"},
        {"wait 10ms", "wait: MS must be a number, not '10ms'"},
        {"wait -5", "wait: MS must not be negative"},
        {"wait nan", "wait: MS must be a finite number, not 'nan'"},
        {"wait inf", "wait: MS must be a finite number, not 'inf'"},
        {"wait 1e300", "wait: MS must be at most 86400000"},
        {"tick", "tick: missing N"},
        {"tick 1.5", "tick: N must be a whole number from 0 to 5184000, not '1.5'"},
        {"tick -1", "tick: N must be a whole number from 0 to 5184000, not '-1'"},
        {"tick 99999999999999999999", "tick: N must be a whole number from 0 to 5184000, not '99999999999999999999'"},
        {"down", "down: missing ID"},
        {"down 1", "down: missing X Y or @NAME"},
        {"down -1 5 5", "down: ID must be a whole number from 0 to 2147483647, not '-1'"},
        {"down one 5 5", "down: ID must be a whole number from 0 to 2147483647, not 'one'"},
        {"down 2147483648 5 5", "down: ID must be a whole number from 0 to 2147483647, not '2147483648'"},
        {"down 1 5", "down: missing Y"},
        {"down 1 5 5 5", "down: unexpected argument '5'"},
        {"down 1 2e6 0", "down: X must be at most 1000000"},
        {"down 1 0 -2e6", "down: Y must be at least -1000000"},
        {"down 1 @", "down: bad place '@' (expected @NAME or @NAME+DX,DY)"},
        {"down 1 @+1,2", "down: bad place '@+1,2' (expected @NAME or @NAME+DX,DY)"},
        {"down 1 @a+5", "down: bad offset in '@a+5' (expected @NAME+DX,DY with numbers within 1000000)"},
        {"down 1 @a+5,nan", "down: bad offset in '@a+5,nan' (expected @NAME+DX,DY with numbers within 1000000)"},
        {"down 1 @a+5,1e7", "down: bad offset in '@a+5,1e7' (expected @NAME+DX,DY with numbers within 1000000)"},
        {"move 1 @a 10 10", "move: unexpected argument '10'"},
        {"move 1 5 5 -3", "move: MS must not be negative"},
        {"up", "up: missing ID"},
        {"up 1 5", "up: missing Y"},
        {"up 1 @a 5", "up: unexpected argument '5'"},
        {"tap", "tap: missing X Y or @NAME"},
        {"tap 1 2 3", "tap: unexpected argument '3'"},
        {"hold @a", "hold: missing MS"},
        {"hold @a -1", "hold: MS must not be negative"},
        {"key", "key: missing NAME"},
        {"dump now", "dump: unexpected argument 'now'"},
        {"activate 1", "activate: unexpected argument '1'"},
        {"screenshot", "screenshot: missing FILE"},
        {"screenshot a.png b.png", "screenshot: unexpected argument 'b.png'"},
        {"quit now", "quit: unexpected argument 'now'"},
        {"#seed x", "#seed: expected a whole number from 0 to 18446744073709551615, not 'x'"},
        {"#seed", "#seed: expected a whole number from 0 to 18446744073709551615, not ''"},
    };
    for (const BadLine& c : cases) {
        // Names the row in a failure report, since all rows share the same checks.
        SCOPED_TRACE(c.line);
        Script s;
        std::vector<std::string> errors;
        // The bad line is the third: line numbers count comments and blank lines.
        const std::string text = std::string("# a script\n\n") + c.line + "\ntick 1\n";
        // The good line after the bad one must add no error of its own, so exactly one message is
        // expected.
        EXPECT_FALSE(parseScript("s.lps", text, s, errors));
        // Stops here if there is no message, because errors[0] would then be out of range.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], std::string("s.lps:3: ") + c.message);
    }
}

TEST(ScriptParse, EveryBadLineIsReportedNotJustTheFirst) {
    Script s;
    std::vector<std::string> errors;
    EXPECT_FALSE(parseScript("x.lps", "tick 1\nfly\ntick 2\r\nwait -1\r\ndump\n", s, errors));
    EXPECT_EQ(errors, (std::vector<std::string>{"x.lps:2: unknown command 'fly'",
                                                "x.lps:4: wait: MS must not be negative"}));
}

TEST(ScriptParse, GoodLinesReadBackAsMeant) {
    Script s;
    std::vector<std::string> errors;
    const char* text =
        "#seed 42\n"
        "wait 250  # a quarter second\n"
        "  tick 3\r\n"
        "down 2 10.5 -3\n"
        "move 0 @drop001_2+-5,7.5 300\n"
        "move 0 1e2 0\n"
        "up 4\n"
        "up 4 @Home_btn\n"
        "tap @Home_btn\n"
        "hold 5 6 1000\n"
        "key Left Shift\n"
        "key back # the Back key\n"
        "screenshot out.png\n"
        "deactivate\nactivate\ndump\nquit\n";
    ASSERT_TRUE(parseScript("g.lps", text, s, errors)) << errors.front();
    // The seed is kept beside the lines, not among them: the text has 17 lines and 16 entries.
    ASSERT_EQ(s.seed, std::optional<uint64_t>(42));
    ASSERT_EQ(s.lines.size(), 16u);
    const auto& L = s.lines;

    EXPECT_EQ(L[0].op, Op::Wait);
    // Numbered by its place in the text, so the seed line before it counts.
    EXPECT_EQ(L[0].line, 2);
    EXPECT_EQ(L[0].ms, std::optional<double>(250));
    EXPECT_EQ(L[1].op, Op::Tick);
    EXPECT_EQ(L[1].ticks, 3);

    EXPECT_EQ(L[2].op, Op::Down);
    EXPECT_EQ(L[2].id, 2);
    EXPECT_FALSE(L[2].place->named);
    EXPECT_EQ(L[2].place->x, 10.5);
    EXPECT_EQ(L[2].place->y, -3);

    EXPECT_EQ(L[3].op, Op::Move);
    EXPECT_TRUE(L[3].place->named);
    EXPECT_EQ(L[3].place->name, "drop001_2");
    // For a named place, x and y hold the offset from the clip. The plus only separates name and
    // offset, so "+-5,7.5" gives -5 and 7.5.
    EXPECT_EQ(L[3].place->x, -5);
    EXPECT_EQ(L[3].place->y, 7.5);
    EXPECT_EQ(L[3].ms, std::optional<double>(300));
    // In "move 0 1e2 0" the last 0 is Y, so there is no time. An absent time must stay distinct
    // from 0 ms, because the runner spends no tick on the first and one on the second.
    EXPECT_FALSE(L[4].ms.has_value());
    EXPECT_EQ(L[4].place->x, 100);

    EXPECT_EQ(L[5].op, Op::Up);
    // A bare "up" carries no place; the runner then lifts the touch where it last was.
    EXPECT_FALSE(L[5].place.has_value());
    EXPECT_EQ(L[6].place->name, "Home_btn");

    EXPECT_EQ(L[7].op, Op::Tap);
    // The script gives no ID for tap and hold, so the parser fills in this fixed one.
    EXPECT_EQ(L[7].id, kTapId);
    EXPECT_EQ(L[8].op, Op::Hold);
    EXPECT_EQ(L[8].id, kTapId);
    EXPECT_EQ(L[8].ms, std::optional<double>(1000));

    // The name runs to the end of the line, inner spaces included; in the next case the comment
    // and the space before it are cut off.
    EXPECT_EQ(L[9].text, "Left Shift");
    EXPECT_EQ(L[10].text, "back");
    EXPECT_EQ(L[11].op, Op::Screenshot);
    EXPECT_EQ(L[11].text, "out.png");
    EXPECT_EQ(L[12].op, Op::Deactivate);
    EXPECT_EQ(L[15].op, Op::Quit);
}

// The writer (the recorder's lines) and the parser share one grammar: every verb written
// reads back as the same line, and a parsed line is written in its one plain form.
TEST(ScriptParse, WrittenLinesReadBackAsTheSameLine) {
    // The rows whose two texts differ show what is normalised: 1e2 is written as 100 and -0 as 0.
    // The number 0.30000000000000004 needs all 17 digits, so a writer that rounds would fail
    // there.
    const struct { const char* in; const char* written; } cases[] = {
        {"wait 250", "wait 250"},          {"wait 16.5", "wait 16.5"},
        {"tick 3", "tick 3"},              {"down 2 10.5 -3", "down 2 10.5 -3"},
        {"down 0 @option1", "down 0 @option1"},
        {"move 0 @drop001_2+-5,7.5 300", "move 0 @drop001_2+-5,7.5 300"},
        {"move 1 1e2 0.1", "move 1 100 0.1"},
        {"up 4", "up 4"},                  {"up 4 @Home_btn", "up 4 @Home_btn"},
        {"tap 3 4", "tap 3 4"},            {"hold @gear 3000", "hold @gear 3000"},
        {"key Left Shift", "key Left Shift"},
        {"deactivate", "deactivate"},      {"activate", "activate"},
        {"dump", "dump"},                  {"screenshot out.png", "screenshot out.png"},
        {"quit", "quit"},                  {"down 7 -0 0.30000000000000004", "down 7 0 0.30000000000000004"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        Script s, again;
        std::vector<std::string> errors;
        ASSERT_TRUE(parseScript("w.lps", c.in, s, errors)) << errors.front();
        ASSERT_EQ(s.lines.size(), 1u);
        const std::string written = formatScriptLine(s.lines[0]);
        EXPECT_EQ(written, c.written);
        // Parses into a second Script, so both results are there to compare field by field.
        ASSERT_TRUE(parseScript("w.lps", written, again, errors)) << errors.front();
        ASSERT_EQ(again.lines.size(), 1u);
        const ScriptLine &a = s.lines[0], &b = again.lines[0];
        EXPECT_EQ(a.op, b.op);
        EXPECT_EQ(a.id, b.id);
        // Compared exactly, with no tolerance: the written text must bring back the same double.
        EXPECT_EQ(a.ms, b.ms);
        EXPECT_EQ(a.ticks, b.ticks);
        EXPECT_EQ(a.text, b.text);
        // Settles that both have a place or neither has, so testing a.place below also covers
        // reading b.place.
        ASSERT_EQ(a.place.has_value(), b.place.has_value());
        if (a.place) {
            EXPECT_EQ(a.place->named, b.place->named);
            EXPECT_EQ(a.place->name, b.place->name);
            EXPECT_EQ(a.place->x, b.place->x);
            EXPECT_EQ(a.place->y, b.place->y);
        }
    }
}

TEST(ScriptParse, UnreadableFileIsAnError) {
    Script s;
    std::vector<std::string> errors;
    EXPECT_FALSE(loadScript("/nonexistent/dir/none.lps", s, errors));
    // The fault belongs to the file as a whole, so the message has the path but no line number.
    EXPECT_EQ(errors, std::vector<std::string>{"/nonexistent/dir/none.lps: cannot read script: No such file or directory"});

    // The size cap: a file of the cap's size is read, one byte more is not.
    const std::string f = testing::TempDir() + "/cap-" + std::to_string(::getpid()) + ".lps";
    // The stream is a temporary, so it is closed and its bytes are written out by the end of this
    // statement, before loadScript opens the file.
    std::ofstream(f) << "tick 1\ndump\n";  // 12 bytes
    // Drops the message of the missing file, so the exact comparison below concerns this file
    // alone.
    errors.clear();
    EXPECT_TRUE(loadScript(f, s, errors, 12));
    EXPECT_EQ(s.lines.size(), 2u);
    EXPECT_FALSE(loadScript(f, s, errors, 11));
    EXPECT_EQ(errors, std::vector<std::string>{f + ": cannot read script: larger than 11 bytes"});
    // A failed EXPECT does not leave the test, so the file is removed even then.
    std::remove(f.c_str());
}

// Properties that hold for whatever the parser accepts or rejects.
void checkOutcome(const std::string& text, bool ok, const Script& s, const std::vector<std::string>& errors) {
    // One more than the newlines, as the last line may lack one: "a\nb" has one newline and two
    // lines. This is the highest number an error may name.
    const long lines = 1 + std::count(text.begin(), text.end(), '\n');
    // Success and an empty error list must go together, both ways.
    EXPECT_EQ(ok, errors.empty());
    for (const std::string& e : errors) {
        // "f.lps:LINE: message"
        const size_t digits = e.find_first_not_of("0123456789", 6);
        // The prefix takes 6 characters, so digits > 6 demands at least one digit: in "f.lps:12:
        // x" it is 8. The npos test must come before compare, which throws on a position past the
        // end, and the whole check before stol, which throws without digits. The last part demands
        // a message that is not empty.
        ASSERT_TRUE(e.rfind("f.lps:", 0) == 0 && digits > 6 && digits != std::string::npos &&
                    e.compare(digits, 2, ": ") == 0 && e.size() > digits + 2)
            << e;
        const long n = std::stol(e.substr(6, digits - 6));
        EXPECT_GE(n, 1);
        EXPECT_LE(n, lines);
    }
    // Runs for rejected scripts too: whatever lines were kept must be within the limits.
    for (const ScriptLine& l : s.lines) {
        // Holds for commands without an ID as well, so the default must not be negative either.
        EXPECT_GE(l.id, 0);
        if (l.ms) {
            // Comparisons with NaN are false, so this rules out NaN as well as values out of
            // range. The coordinate checks below do the same.
            EXPECT_TRUE(*l.ms >= 0 && *l.ms <= kScriptMaxMs);
        }
        EXPECT_TRUE(l.ticks >= 0 && l.ticks <= kScriptMaxTicks);
        if (l.place) {
            EXPECT_TRUE(std::fabs(l.place->x) <= kScriptMaxCoord) << l.place->x;
            EXPECT_TRUE(std::fabs(l.place->y) <= kScriptMaxCoord) << l.place->y;
            if (l.place->named) {
                // A bare "@" or "@+1,2" must not get through as a place without a name.
                EXPECT_FALSE(l.place->name.empty());
            }
        }
    }
}

TEST(ScriptParse, RandomBytesAndEditsOfGoodScriptsNeverCrash) {
    const std::string good =
        "#seed 7\nwait 100\ntick 2\ndown 0 512 384\nmove 0 @drop001_2+3,-4 250\nup 0\n"
        "tap @Home_btn\nhold 10 20 500\nkey back\ndeactivate\nactivate\ndump\nscreenshot a.png\nquit\n";
    const std::string alphabet = "0123456789 .-+e,@#\n\r\tabcdnxyz_";
    // The fixed seed repeats the same inputs on each run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 rng(12345);
    // Gives 0 to n - 1. The argument must not be 0, as n - 1 would wrap round to the largest
    // size_t.
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    int accepted = 0, rejected = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        // A third of the rounds use pure noise of 0 to 199 bytes, zero bytes included. The rest
        // damage a good script, which gets past the command names and into the arguments.
        if (round % 3 == 0) {
            text.resize(pick(200));
            for (char& c : text) c = static_cast<char>(pick(256));
        } else {
            text = good;
            const size_t edits = 1 + pick(6);
            // The check for empty text keeps pick(text.size()) valid after erasures.
            for (size_t e = 0; e < edits && !text.empty(); ++e) {
                const size_t at = pick(text.size());
                switch (pick(4)) {
                // An erase that reaches past the end stops at the end, so no length check is
                // needed.
                case 0: text.erase(at, 1 + pick(4)); break;
                case 1: text.insert(at, 1, alphabet[pick(alphabet.size())]); break;
                case 2: text[at] = static_cast<char>(pick(256)); break;
                // Copies up to 11 bytes from elsewhere in the script, which can join numbers,
                // repeat arguments or split lines. The piece is a separate string, so inserting it
                // into its own source is fine.
                default: text.insert(at, text.substr(pick(text.size()), pick(12))); break;
                }
            }
        }
        Script s;
        std::vector<std::string> errors;
        const bool ok = parseScript("f.lps", text, s, errors);
        (ok ? accepted : rejected)++;
        checkOutcome(text, ok, s, errors);
        // An ASSERT in checkOutcome leaves only that function, so the loop has to look for
        // failures itself. It prints the input and stops at the first bad one.
        if (HasFailure()) {
            ADD_FAILURE() << "input: " << testing::PrintToString(text);
            return;
        }
    }
    // Both outcomes were exercised, so the properties above were checked on each.
    EXPECT_GT(accepted, 100);
    EXPECT_GT(rejected, 100);
}

}  // namespace
}  // namespace lp
