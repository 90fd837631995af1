#include "platform/foundation/PropertyList.h"

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include "platform/foundation/Json.h"

#include "platform/foundation/FileSystem.h"

namespace foundation {
namespace {

constexpr double kSeconds1970To2001 = 978307200.0;
constexpr char kDateKey[] = "$date";

struct PlistDeleter {
  void operator()(void* p) const {
    if (p) plist_free(static_cast<plist_t>(p));
  }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// A list nested deeper than JSON from outside may be refused whole: the value it would
// make is copied and written by recursion like any other.
std::optional<Value> toValue(plist_t node, int depth) {
  if (!node || depth > JsonLimits{}.maxDepth) return std::nullopt;
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      uint8_t b = 0;
      plist_get_bool_val(node, &b);
      return Value(b != 0);
    }
    case PLIST_UINT: {
      uint64_t u = 0;
      plist_get_uint_val(node, &u);
      // libplist keeps signed integers in the same 64 bits; values above INT64_MAX
      // are only written by the binary form as 128-bit unsigned.
      return Value(static_cast<std::int64_t>(u));
    }
    case PLIST_REAL: {
      double d = 0;
      plist_get_real_val(node, &d);
      // Values hold finite numbers only (as JSON does); a NaN or infinity from a damaged
      // file reads as absent, so the list it came in can still be saved.
      return std::isfinite(d) ? Value(d) : Value();
    }
    case PLIST_STRING: {
      std::uint64_t length = 0;
      const char* s = plist_get_string_ptr(node, &length);
      return s ? Value(std::string(s, length)) : Value("");
    }
    case PLIST_DATA: {
      char* d = nullptr;
      uint64_t len = 0;
      plist_get_data_val(node, &d, &len);
      Value v = dataValue(std::string_view(d ? d : "", d ? len : 0));
      std::free(d);
      return v;
    }
    case PLIST_DATE: {
      int32_t sec = 0, usec = 0;
      plist_get_date_val(node, &sec, &usec);
      // A damaged date (NaN, or beyond what whole seconds in 32 bits hold) is kept within
      // the range a property list can write, so the list it came in can be saved again.
      const double relative = std::clamp(sec + usec / 1e6, static_cast<double>(std::numeric_limits<int32_t>::min()),
                                         static_cast<double>(std::numeric_limits<int32_t>::max()));
      return plistDate(kSeconds1970To2001 + relative);
    }
    case PLIST_ARRAY: {
      Value out = Value::array();
      uint32_t n = plist_array_get_size(node);
      for (uint32_t i = 0; i < n; ++i) {
        auto item = toValue(plist_array_get_item(node, i), depth + 1);
        if (!item) return std::nullopt;
        out.push_back(std::move(*item));
      }
      return out;
    }
    case PLIST_DICT: {
      Value out = Value::object();
      plist_dict_iter it = nullptr;
      plist_dict_new_iter(node, &it);
      if (!it) return out;
      for (;;) {
        char* key = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(node, it, &key, &item);
        if (!item) {
          std::free(key);
          break;
        }
        auto v = toValue(item, depth + 1);
        if (!v) {
          std::free(key);
          std::free(it);
          return std::nullopt;
        }
        out[key ? key : ""] = std::move(*v);
        std::free(key);
      }
      std::free(it);
      return out;
    }
    case PLIST_UID: {
      uint64_t u = 0;
      plist_get_uid_val(node, &u);
      return Value(static_cast<std::int64_t>(u));
    }
    default:
      return std::nullopt;
  }
}

Result<PlistPtr> toPlist(const Value& v, PlistNulls nulls, const std::string& where) {
  auto fail = [&](const std::string& why) {
    return Error{"foundation.plist", 1, why + (where.empty() ? "" : " at " + where)};
  };
  if (v.is_boolean()) return PlistPtr(plist_new_bool(v.get<bool>() ? 1 : 0));
  if (v.is_number_unsigned()) return PlistPtr(plist_new_uint(v.get<std::uint64_t>()));
  if (v.is_number_integer()) return PlistPtr(plist_new_uint(static_cast<std::uint64_t>(v.get<std::int64_t>())));
  if (v.is_number_float()) {
    double d = v.get<double>();
    if (!std::isfinite(d)) return fail("a property list cannot hold a non-finite number");
    return PlistPtr(plist_new_real(d));
  }
  if (v.is_string()) return PlistPtr(plist_new_string(v.get_ref<const std::string&>().c_str()));
  if (v.is_binary()) {
    const auto& b = v.get_binary();
    return PlistPtr(plist_new_data(reinterpret_cast<const char*>(b.data()), b.size()));
  }
  if (auto date = plistDateSeconds(v)) {
    double rel = *date - kSeconds1970To2001;
    double sec = std::floor(rel);
    if (sec < std::numeric_limits<int32_t>::min() || sec > std::numeric_limits<int32_t>::max()) {
      return fail("date out of range");
    }
    return PlistPtr(plist_new_date(static_cast<int32_t>(sec), static_cast<int32_t>(std::lround((rel - sec) * 1e6))));
  }
  if (v.is_array()) {
    PlistPtr arr(plist_new_array());
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (v[i].is_null() && nulls == PlistNulls::Drop) continue;
      auto item = toPlist(v[i], nulls, where + "[" + std::to_string(i) + "]");
      if (!item) return item.error();
      plist_array_append_item(static_cast<plist_t>(arr.get()), static_cast<plist_t>(item->release()));
    }
    return arr;
  }
  if (v.is_object()) {
    PlistPtr dict(plist_new_dict());
    for (auto it = v.begin(); it != v.end(); ++it) {
      if (it.value().is_null() && nulls == PlistNulls::Drop) continue;
      auto item = toPlist(it.value(), nulls, where.empty() ? it.key() : where + "." + it.key());
      if (!item) return item.error();
      plist_dict_set_item(static_cast<plist_t>(dict.get()), it.key().c_str(), static_cast<plist_t>(item->release()));
    }
    return dict;
  }
  return fail("a property list cannot hold a null");
}

// Big-endian unsigned integer of `width` bytes (1 to 8).
std::uint64_t bigEndian(const unsigned char* p, std::size_t width) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < width; ++i) v = v << 8 | p[i];
  return v;
}

// Whether a binary property list holds a string (ASCII or UTF-16) with a NUL character, or
// is too damaged to tell. libplist reads a UTF-16 string holding U+0000 with a NUL inside
// and stops the process with a failed assertion when it hands out such a dictionary key, so
// such a list is refused as a whole.
bool hasStringWithNul(const unsigned char* bin, std::size_t size) {
  constexpr std::size_t kTrailerSize = 32;
  if (size < 8 + kTrailerSize) return true;
  const unsigned char* trailer = bin + size - kTrailerSize;
  const std::size_t offsetSize = trailer[6];
  const std::uint64_t objects = bigEndian(trailer + 8, 8);
  const std::uint64_t table = bigEndian(trailer + 24, 8);
  if (offsetSize < 1 || offsetSize > 8 || table >= size || objects > (size - table) / offsetSize) return true;
  for (std::uint64_t i = 0; i < objects; ++i) {
    const std::uint64_t at = bigEndian(bin + table + i * offsetSize, offsetSize);
    if (at >= size) return true;
    const unsigned kind = bin[at] >> 4;
    if (kind != 0x5 && kind != 0x6) continue;  // ASCII and UTF-16 strings
    std::uint64_t count = bin[at] & 0x0F;
    std::uint64_t pos = at + 1;
    if (count == 0x0F) {  // the count follows as an integer object
      if (pos >= size || (bin[pos] >> 4) != 0x1 || (bin[pos] & 0x0F) > 3) return true;
      const std::size_t width = std::size_t{1} << (bin[pos] & 0x0F);
      if (size - pos - 1 < width) return true;
      count = bigEndian(bin + pos + 1, width);
      pos += 1 + width;
    }
    const std::uint64_t unit = kind == 0x5 ? 1 : 2;
    if (count > (size - pos) / unit) return true;
    for (std::uint64_t j = 0; j < count; ++j) {
      const unsigned char* c = bin + pos + j * unit;
      if (c[0] == 0 && (unit == 1 || c[1] == 0)) return true;
    }
  }
  return false;
}

// The same test on any parsed list, through its binary form.
bool holdsStringWithNul(plist_t root) {
  char* bin = nullptr;
  std::uint32_t length = 0;
  plist_to_bin(root, &bin, &length);
  if (!bin) return true;
  const bool found = hasStringWithNul(reinterpret_cast<const unsigned char*>(bin), length);
  plist_to_bin_free(bin);
  return found;
}

}  // namespace

std::optional<Value> parsePropertyList(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  plist_t root = nullptr;
  plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
  if (!root) return std::nullopt;
  PlistPtr holder(root);
  if (holdsStringWithNul(root)) return std::nullopt;
  return toValue(root, 0);
}

std::optional<Value> readPropertyList(const std::string& path) {
  auto bytes = readFile(path);
  if (!bytes) return std::nullopt;
  return parsePropertyList(*bytes);
}

Result<std::string> xmlPropertyList(const Value& v, PlistNulls nulls) {
  auto node = toPlist(v, nulls, "");
  if (!node) return node.error();
  char* xml = nullptr;
  uint32_t len = 0;
  plist_to_xml(static_cast<plist_t>(node->get()), &xml, &len);
  if (!xml) return Error{"foundation.plist", 2, "cannot write the property list"};
  std::string out(xml, len);
  plist_to_xml_free(xml);
  return out;
}

Status writePropertyList(const std::string& path, const Value& v, PlistNulls nulls, unsigned mode) {
  auto xml = xmlPropertyList(v, nulls);
  if (!xml) return Error{xml.error().domain, xml.error().code, xml.error().message + " (" + path + ")"};
  return writeFileAtomically(path, *xml, mode);
}

Value plistDate(double unixSeconds) { return Value{{kDateKey, unixSeconds}}; }

std::optional<double> plistDateSeconds(const Value& v) {
  if (!v.is_object() || v.size() != 1) return std::nullopt;
  auto it = v.find(kDateKey);
  if (it == v.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

Value dataValue(std::string_view bytes) {
  return Value::binary(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

std::optional<std::string> dataFromValue(const Value& v) {
  if (!v.is_binary()) return std::nullopt;
  const auto& b = v.get_binary();
  return std::string(b.begin(), b.end());
}

}  // namespace foundation
