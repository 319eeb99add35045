// Integers as the window shows them: plain decimal digits, a leading '-' when negative.
#pragma once

#include <cstdint>
#include <string>

std::string DecimalText(std::int64_t value);
