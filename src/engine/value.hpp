// Untyped field: unset, a number or a Boolean. Unset equals nothing and every
// ordered comparison with it is false; NaN follows the usual IEEE rules.
#pragma once
#include <cmath>
#include <optional>
#include <string>
#include <variant>

namespace lp {

class Var {
public:
    Var() = default;
    Var(double d) : v_(d) {}
    Var(int i) : v_(static_cast<double>(i)) {}
    Var(bool b) : v_(b) {}

    bool isSet() const { return !std::holds_alternative<std::monostate>(v_); }
    bool isNumber() const { return std::holds_alternative<double>(v_); }
    bool isBool() const { return std::holds_alternative<bool>(v_); }
    // The number held, NaN when unset or a Boolean.
    double num() const { return isNumber() ? std::get<double>(v_) : std::nan(""); }
    // True only when it holds the Boolean true.
    bool isTrue() const { return isBool() && std::get<bool>(v_); }
    bool isFalse() const { return isBool() && !std::get<bool>(v_); }
    void reset() { v_ = std::monostate{}; }

    // Ordered comparisons with a number: false when unset, a Boolean or NaN.
    bool lt(double o) const { return isNumber() && num() < o; }
    bool gt(double o) const { return isNumber() && num() > o; }
    bool lt(const Var& o) const { return isNumber() && o.isNumber() && num() < o.num(); }
    bool gt(const Var& o) const { return isNumber() && o.isNumber() && num() > o.num(); }
    bool eq(double o) const { return isNumber() && num() == o; }

    // JSON-ish text for dumps: null, a number ("NaN" for not-a-number), true/false.
    std::string toJson() const;

private:
    std::variant<std::monostate, double, bool> v_;
};

// 32-bit signed integer field: stores drop the fraction (toward zero); NaN stores 0.
int32_t toInt32(double d);
// 32-bit unsigned integer field, as above.
uint32_t toUint32(double d);

}  // namespace lp
