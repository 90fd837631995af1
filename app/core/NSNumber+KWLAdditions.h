#pragma once
// Grouped number texts with shared formatters, made once even under concurrent first
// use. Any thread.
#include <cstdint>
#include <string>

// Groups of three with ",", no decimals: 1234567 gives "1,234,567".
std::string kwl_formatStringWithComma(std::int64_t number);
std::string kwl_formatStringWithComma(double number);
// Groups of three with ",", at most two decimals rounded away from zero: 1234.561 gives "1,234.57".
std::string kwl_formatStringWithCommaAndDecimalDigits(double number);
