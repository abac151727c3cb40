/*
 * Pins down three stateless text helpers with fixed inputs and expected results: escaping for
 * messages, a UTF-8 check and percent-encoding.
 */
#include "engine/text_escape.hpp"

#include <gtest/gtest.h>

namespace lp {

TEST(TextEscape, MessagesNeverCarryControlBytesAndStayShort) {
    struct Case {
        // Bytes in `also` are escaped on top of control bytes, 0x7f and the backslash, which
        // become \xNN even when it is empty.
        std::string in, also;
        bool asciiOnly;
        std::string out;
    } cases[] = {
        {"plain name", "", false, "plain name"},
        {"red\x1b[31m\x7f\\", "", false, "red\\x1b[31m\\x7f\\x5c"},
        {"it's", "'", false, "it\\x27s"},
        {"caf\xc3\xa9", "", false, "caf\xc3\xa9"},        // UTF-8 kept for scripts
        {"caf\xc3\xa9", "\"", true, "caf\\xc3\\xa9"},     // but not where only ASCII is wanted
        {std::string(41, 'a'), "", false, std::string(40, 'a') + "..."},
        {std::string(40, 'a'), "", false, std::string(40, 'a')},
        {std::string("a\0b", 3), "", false, "a\\x00b"},
    };
    // The limit of 40 leaves out the dots: 41 letters give 40 plus "...", 43 characters in all.
    for (const Case& c : cases) EXPECT_EQ(escapeForMessage(c.in, c.also, 40, c.asciiOnly), c.out) << c.in;
}

TEST(TextEscape, Utf8IsWellFormedTextOnly) {
    const std::pair<std::string, bool> cases[] = {
        {"", true}, {"Gran", true}, {"Catal\xc3\xa0", true}, {"\xe2\x82\xac", true}, {"\xf0\x9f\x8d\x8e", true},
        {"Gro\xdf", false},          // Latin-1
        {"\xc3", false},              // cut
        {"\x80", false},              // a continuation byte alone
        {"\xc0\xaf", false},          // overlong
        {"\xed\xa0\x80", false},      // a surrogate
        {"\xf4\x90\x80\x80", false},  // past U+10FFFF
    };
    // The label is escaped to ASCII because the malformed cases would otherwise put raw bytes in
    // the test log.
    for (const auto& [text, ok] : cases) EXPECT_EQ(isUtf8(text), ok) << escapeForMessage(text, {}, 40, true);
}

TEST(TextEscape, PercentEncodingKeepsOnlyLettersDigitsAndTheChosenBytes) {
    EXPECT_EQ(percentEncode("Difficulty_Chosen-1", "_-"), "Difficulty_Chosen-1");
    // Dots and slashes are encoded here only because the second argument lacks them; the next case
    // lists both and keeps them.
    EXPECT_EQ(percentEncode("../x y", "_-"), "%2E%2E%2Fx%20y");
    EXPECT_EQ(percentEncode("/home/a b/#1/~x.html", "/-_.~"), "/home/a%20b/%231/~x.html");
    // Where char is signed this byte is negative, yet it must still give exactly two digits.
    EXPECT_EQ(percentEncode("\xff", ""), "%FF");
}

}  // namespace lp
