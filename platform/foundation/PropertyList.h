#pragma once
// Property lists (XML or binary) through libplist, as foundation::Value:
// text, integer, real, boolean, data (JSON binary), list and dictionary keep their
// kinds; a date is a one-key dictionary made by plistDate(). Any thread.
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace foundation {

// What to do with a JSON null, which a property list cannot hold.
enum class PlistNulls { Unknown = 0, Fail, Drop };

// A missing, empty or unreadable file, or bytes that are not a property list, read as none.
std::optional<Value> readPropertyList(const std::string& path);
std::optional<Value> parsePropertyList(std::string_view bytes);

// XML text of `v`; fails on nulls (PlistNulls::Fail) or skips them (Drop).
Result<std::string> xmlPropertyList(const Value& v, PlistNulls nulls = PlistNulls::Fail);
// Writes the XML form atomically with `mode`.
Status writePropertyList(const std::string& path, const Value& v, PlistNulls nulls = PlistNulls::Fail,
                         unsigned mode = 0644);

// Dates: {"$date": seconds since 1970}. The XML form keeps whole seconds.
Value plistDate(double unixSeconds);
std::optional<double> plistDateSeconds(const Value& v);

// Binary data as a Value, and back (nullopt when `v` holds no data).
Value dataValue(std::string_view bytes);
std::optional<std::string> dataFromValue(const Value& v);

}  // namespace foundation
