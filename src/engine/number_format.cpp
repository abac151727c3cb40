#include "engine/number_format.hpp"

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace lp {

namespace {

// Runs printf and strtod in the C locale for the length of a call, whatever
// locale the program chose, so a decimal point is always '.'.
class CLocale {
public:
    CLocale() : old_(c() ? uselocale(c()) : nullptr) {}
    ~CLocale() {
        if (old_) uselocale(old_);
    }
    CLocale(const CLocale&) = delete;
    CLocale& operator=(const CLocale&) = delete;

private:
    static locale_t c() {
        static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
        return loc;
    }
    locale_t old_;
};

// Decimal digits (no trailing zeros) and the exponent of the first one:
// value = 0.d1d2d3... * 10^(exp + 1), i.e. d1.d2d3... * 10^exp.
struct Digits {
    std::string digits;
    int exp = 0;
};

// printf's "%.*e" text split into its digits and exponent.
Digits split(const char* s) {
    Digits d;
    const char* p = s;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') d.digits += *p;
    if (*p == 'e') d.exp = std::atoi(p + 1);
    while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
    return d;
}

std::string sciText(const Digits& d) {
    std::string s = d.digits.substr(0, 1);
    if (d.digits.size() > 1) s += "." + d.digits.substr(1);
    char e[16];
    std::snprintf(e, sizeof e, "e%c%02d", d.exp < 0 ? '-' : '+', d.exp < 0 ? -d.exp : d.exp);
    return s + e;
}

bool readsBack(const std::string& text, double v) { return std::strtod(text.c_str(), nullptr) == v; }

// The fewest digits that read back as `v` (finite, positive). printf gives the
// nearest decimal of each length; just above a power of two the gap below is
// half the gap above, and there the next decimal up may read back when the
// nearest (below) does not, so that one is tried too (46 powers of two need it,
// 2^-1017 among them).
Digits shortestDigits(double v) {
    int mantExp = 0;
    const bool powerOfTwo = std::frexp(v, &mantExp) == 0.5;
    char buf[64];
    for (int prec = 1; prec <= 17; ++prec) {
        std::snprintf(buf, sizeof buf, "%.*e", prec - 1, v);
        const double back = std::strtod(buf, nullptr);
        if (back == v) return split(buf);
        if (powerOfTwo && back < v) {
            // The next decimal of this length up: add one to the last digit.
            Digits up;
            for (const char* p = buf; *p && *p != 'e'; ++p)
                if (*p >= '0' && *p <= '9') up.digits += *p;
            up.exp = std::atoi(std::strchr(buf, 'e') + 1);
            int i = static_cast<int>(up.digits.size()) - 1;
            while (i >= 0 && up.digits[i] == '9') up.digits[i--] = '0';
            if (i >= 0) {
                ++up.digits[i];
            } else {
                up.digits.insert(up.digits.begin(), '1');
                up.digits.pop_back();
                ++up.exp;
            }
            while (up.digits.size() > 1 && up.digits.back() == '0') up.digits.pop_back();
            if (readsBack(sciText(up), v)) return up;
        }
    }
    std::snprintf(buf, sizeof buf, "%.16e", v);
    return split(buf);
}

// `d` written without an exponent. A whole number wider than its digits is
// written exactly (its same width), not padded with zeros.
std::string plainText(const Digits& d, double v) {
    const int n = static_cast<int>(d.digits.size());
    if (n - 1 < d.exp) {
        char buf[400];
        std::snprintf(buf, sizeof buf, "%.0f", v);
        return buf;
    }
    if (d.exp < 0) return "0." + std::string(-d.exp - 1, '0') + d.digits;
    if (n - 1 == d.exp) return d.digits;
    return d.digits.substr(0, d.exp + 1) + "." + d.digits.substr(d.exp + 1);
}

std::string nonFinite(double v) {
    if (std::isnan(v)) return std::signbit(v) ? "-nan" : "nan";
    return v < 0 ? "-inf" : "inf";
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameWord(std::string_view t, std::string_view word) {
    if (t.size() != word.size()) return false;
    for (size_t i = 0; i < t.size(); ++i)
        if (lower(t[i]) != word[i]) return false;
    return true;
}

}  // namespace

std::string shortestNumber(double v) {
    if (!std::isfinite(v)) return nonFinite(v);
    const std::string sign = std::signbit(v) ? "-" : "";
    if (v == 0) return sign + "0";
    CLocale c;
    const Digits d = shortestDigits(std::fabs(v));
    const std::string sci = sciText(d), plain = plainText(d, std::fabs(v));
    return sign + (plain.size() <= sci.size() ? plain : sci);
}

std::string plainNumber(double v) {
    if (!std::isfinite(v)) return nonFinite(v);
    const std::string sign = std::signbit(v) ? "-" : "";
    if (v == 0) return sign + "0";
    CLocale c;
    return sign + plainText(shortestDigits(std::fabs(v)), std::fabs(v));
}

bool parseNumber(std::string_view t, double& v) {
    std::string_view body = t;
    const bool negative = !body.empty() && body[0] == '-';
    if (negative) body.remove_prefix(1);
    if (body.empty()) return false;

    if (!isDigit(body[0]) && body[0] != '.') {
        if (sameWord(body, "inf") || sameWord(body, "infinity")) {
            v = negative ? -HUGE_VAL : HUGE_VAL;
            return true;
        }
        const bool nanWord = body.size() >= 3 && sameWord(body.substr(0, 3), "nan");
        bool nanTail = body.size() == 3;
        if (nanWord && body.size() > 4 && body[3] == '(' && body.back() == ')') {
            nanTail = true;
            for (char c : body.substr(4, body.size() - 5))
                if (!isDigit(c) && !(lower(c) >= 'a' && lower(c) <= 'z') && c != '_') nanTail = false;
        }
        if (!nanWord || !nanTail) return false;
        v = negative ? -std::nan("") : std::nan("");
        return true;
    }

    size_t i = 0, mantissaDigits = 0;
    bool nonZero = false;
    for (; i < body.size() && isDigit(body[i]); ++i, ++mantissaDigits) nonZero |= body[i] != '0';
    if (i < body.size() && body[i] == '.') {
        for (++i; i < body.size() && isDigit(body[i]); ++i, ++mantissaDigits) nonZero |= body[i] != '0';
    }
    if (mantissaDigits == 0) return false;
    if (i < body.size() && lower(body[i]) == 'e') {
        size_t j = i + 1;
        if (j < body.size() && (body[j] == '+' || body[j] == '-')) ++j;
        const size_t expStart = j;
        while (j < body.size() && isDigit(body[j])) ++j;
        if (j == expStart) return false;
        i = j;
    }
    if (i != body.size()) return false;

    const std::string text(t);
    CLocale c;
    const double r = std::strtod(text.c_str(), nullptr);
    if (std::isinf(r)) return false;
    if (r == 0 && nonZero) return false;
    v = r;
    return true;
}

}  // namespace lp
