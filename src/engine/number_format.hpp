// Numbers as text, the same bytes on every build and in every locale.
// The shortest form is the one a reader needs to get the very same double
// back: its digits are the fewest that read back exactly, written plainly or
// with an exponent, whichever is shorter (plainly on a tie).
#pragma once
#include <string>
#include <string_view>

namespace lp {

// Shortest text that reads back as `v`: "0.1", "1024.05", "1e+21", "5e-324",
// "-0"; "inf", "-inf", "nan", "-nan" for the non-finite values.
std::string shortestNumber(double v);

// The same digits as shortestNumber, never with an exponent: "1000000000000000000000".
std::string plainNumber(double v);

// Reads a whole token as a double: [-]DIGITS[.DIGITS][(e|E)[+|-]DIGITS], or
// inf, infinity, nan, nan(CHARS) in any case. No sign '+', no spaces, no hex.
// False when the token is anything else or its value is out of the double's
// range (overflow, or a non-zero value that reads as zero).
bool parseNumber(std::string_view text, double& v);

}  // namespace lp
