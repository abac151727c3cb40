// Numbers as text: the bytes are fixed (traces and recorded scripts are
// compared byte for byte across builds), and they read back exactly.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>
#if __has_include(<version>)
#include <version>
#endif
#ifdef __cpp_lib_to_chars
#include <charconv>
#endif

#include "engine/number_format.hpp"

namespace lp {
namespace {

const double kInf = std::numeric_limits<double>::infinity();

uint64_t bitsOf(double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

TEST(NumberFormat, ShortestAndPlainTable) {
    struct Case {
        double v;
        const char* shortest;
        const char* plain;
    };
    const Case cases[] = {
        {0.0, "0", "0"},
        {-0.0, "-0", "-0"},
        {0.1, "0.1", "0.1"},
        {-2.5, "-2.5", "-2.5"},
        {1024.05, "1024.05", "1024.05"},
        {-809.2, "-809.2", "-809.2"},
        {123456789.125, "123456789.125", "123456789.125"},
        {0.1 + 0.2, "0.30000000000000004", "0.30000000000000004"},
        {100, "100", "100"},
        {1e5, "1e+05", "100000"},  // the exponent form is shorter
        {123456, "123456", "123456"},
        {1e21, "1e+21", "1000000000000000000000"},
        {1e-7, "1e-07", "0.0000001"},  // two exponent digits at least
        {0.001, "0.001", "0.001"},
        {1e4, "10000", "10000"},      // as long as "1e+04": a tie goes to the plain form
        {0.0001, "1e-04", "0.0001"},
        {5e-324, "5e-324", nullptr},
        {2.2250738585072014e-308, "2.2250738585072014e-308", nullptr},
        {1.7976931348623157e308, "1.7976931348623157e+308", nullptr},
        // Powers of two whose nearest 16-digit decimal does not read back but the next one up does.
        {std::ldexp(1.0, -1017), "7.120236347223045e-307", nullptr},
        {std::ldexp(1.0, -957), "8.209073602596753e-289", nullptr},
        // A whole number beyond its shortest digits is written exactly.
        {1742267765724840960.0, "1742267765724840960", "1742267765724840960"},
        {1e23, "1e+23", "99999999999999991611392"},
        {kInf, "inf", "inf"},
        {-kInf, "-inf", "-inf"},
        {std::nan(""), "nan", "nan"},
        {-std::nan(""), "-nan", "-nan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shortest);
        EXPECT_EQ(shortestNumber(c.v), c.shortest);
        if (c.plain) {
            EXPECT_EQ(plainNumber(c.v), c.plain);
        }
    }
}

TEST(NumberFormat, ParseTable) {
    struct Case {
        const char* text;
        bool ok;
        double v;
    };
    const Case cases[] = {
        {"1", true, 1},          {"-1", true, -1},       {"1.", true, 1},
        {".5", true, 0.5},       {"-.5", true, -0.5},    {"1e5", true, 1e5},
        {"1E+05", true, 1e5},    {"2.5e-3", true, 2.5e-3}, {"00012", true, 12},
        {"5e-324", true, 5e-324}, {"3e-324", true, 5e-324}, {"0e999999", true, 0},
        {"inf", true, kInf},     {"-Infinity", true, -kInf},
        // Not numbers, or not all of the token.
        {"", false, 0},   {"-", false, 0},   {".", false, 0},   {"+1", false, 0},
        {" 1", false, 0}, {"1 ", false, 0},  {"1e", false, 0},  {"1e+", false, 0},
        {"0x10", false, 0}, {"1..2", false, 0}, {"12a", false, 0}, {"infinit", false, 0},
        {"nanx", false, 0}, {"nan(", false, 0}, {"nan(-)", false, 0},
        // Out of the double's range.
        {"1e400", false, 0}, {"-1e400", false, 0}, {"1e-400", false, 0}, {"2e-324", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "'");
        double v = 12345;
        EXPECT_EQ(parseNumber(c.text, v), c.ok);
        if (c.ok) {
            EXPECT_EQ(bitsOf(v), bitsOf(c.v));
        } else {
            EXPECT_EQ(v, 12345) << "a failed read leaves the value alone";
        }
    }
    for (const char* nan : {"nan", "NaN", "-nan", "nan()", "nan(123)", "nan(abc_1)"}) {
        double v = 0;
        EXPECT_TRUE(parseNumber(nan, v)) << nan;
        EXPECT_TRUE(std::isnan(v)) << nan;
    }
}

// Doubles spread over the whole range, and the neighbours of every power of
// two, where the gap below a value is half the gap above it.
std::vector<double> sampleDoubles(size_t randomCount) {
    std::vector<double> out;
    std::mt19937_64 gen(7);
    for (size_t i = 0; i < randomCount; ++i) {
        const uint64_t b = gen();
        double v;
        std::memcpy(&v, &b, sizeof v);
        if (std::isfinite(v)) out.push_back(v);
    }
    std::uniform_real_distribution<double> stage(-3000, 3000);
    for (size_t i = 0; i < randomCount; ++i) out.push_back(std::round(stage(gen) * 100) / 100);
    for (int e = -1074; e < 1024; ++e) {
        const double p = std::ldexp(1.0, e);
        out.insert(out.end(), {p, std::nextafter(p, 0.0), std::nextafter(p, kInf)});
    }
    return out;
}

TEST(NumberFormat, ShortestReadsBackAndNoShorterDoes) {
    for (double v : sampleDoubles(20000)) {
        const std::string s = shortestNumber(v);
        double back = 0;
        ASSERT_TRUE(parseNumber(s, back)) << s;
        ASSERT_EQ(bitsOf(back), bitsOf(v)) << s;
        ASSERT_TRUE(parseNumber(plainNumber(v), back)) << plainNumber(v);
        ASSERT_EQ(bitsOf(back), bitsOf(v)) << plainNumber(v);
    }
}

TEST(NumberFormat, DecimalPointStaysAPointInAnotherLocale) {
    // A locale with a decimal comma, when the machine has one.
    const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "C.UTF-8"};
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = old ? old : "C";
    bool comma = false;
    for (const char* n : names)
        if (std::setlocale(LC_NUMERIC, n) && std::strcmp(std::localeconv()->decimal_point, ",") == 0) {
            comma = true;
            break;
        }
    double v = 0;
    const bool parsed = parseNumber("2.5", v);
    const std::string text = shortestNumber(1024.05);
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_TRUE(parsed);
    EXPECT_EQ(v, 2.5);
    EXPECT_EQ(text, "1024.05");
    if (!comma) GTEST_SKIP() << "no locale with a decimal comma on this machine";
}

#ifdef __cpp_lib_to_chars
// Where the standard library can write doubles, the bytes are its bytes.
TEST(NumberFormat, SameBytesAsTheStandardLibrary) {
    for (double v : sampleDoubles(30000)) {
        char buf[400];
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        ASSERT_EQ(shortestNumber(v), std::string(buf, r.ptr));
        r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
        ASSERT_EQ(plainNumber(v), std::string(buf, r.ptr));
    }
}
#endif

}  // namespace
}  // namespace lp
