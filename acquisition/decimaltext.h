// Integers as the window shows them, and the significant digits both number texts start from.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// Plain decimal digits, a leading '-' when negative.
std::string DecimalText(std::int64_t value);

// A magnitude as 0.D x 10^Exponent, D its most significant decimal digits, D[0] not '0'.
struct SignificantDigits {
    static constexpr int Wide = 18;

    std::array<char, Wide> Digits{};
    int Count = 0;
    int Exponent = 0;

    // Keeps the first `keep` digits (0 to Wide - 1), one added to them when the next digit is 5
    // or more; a carry out of the first digit, or keep 0 with such a next digit, leaves the
    // single digit 1 and raises Exponent by one. Trailing zeros go, so Count may become 0.
    void RoundTo(int keep);
};

// The 18 most significant digits of a finite, non-zero magnitude, rounded to nearest, in a form
// no locale touches.
SignificantDigits WideDigits(long double magnitude);
