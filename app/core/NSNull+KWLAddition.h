#pragma once
// The null object answers with empty results: reads of a JSON value that give the
// platform's empty answer (0, false, the empty text) for null, absent or another type
// instead of an error. Any thread.
#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/foundation/Value.h"

// UTF-16 length of a text; 0 otherwise.
std::size_t kwl_length(const foundation::Value& v);
// Elements of a list or dictionary; 0 otherwise.
std::size_t kwl_count(const foundation::Value& v);
// A text, or a number's text; "" otherwise.
std::string kwl_stringValue(const foundation::Value& v);
// A number (reals truncated), a boolean as 0/1, a text's leading integer; 0 otherwise.
std::int64_t kwl_integerValue(const foundation::Value& v);
double kwl_doubleValue(const foundation::Value& v);
// Non-zero numbers, true, and texts starting with Y, y, T, t or a non-zero digit.
bool kwl_boolValue(const foundation::Value& v);
