/*
 * Answers questions about a style or lens id from two tables of JSON objects given at
 * construction. A query finds the id's descriptor by a linear walk, then reads keys through
 * helpers that turn a null descriptor or a missing key into an empty answer, so the getters need
 * no checks of their own. Some keys count merely by being present, others are read as a number or
 * a text.
 */
#include "streaming/filterengine/KarvoFilterDescriptor.h"

#include <cstdint>

#include "platform/foundation/Json.h"
#include "streaming/filterengine/KarvoShaderTexts.h"

namespace {

// A number read as an integer, saturated to the 64-bit range (and to int where asked).
std::optional<std::int64_t> asInteger(const foundation::Value& v) {
  // An unsigned value above INT64_MAX has no signed 64-bit form, so it is capped before the
  // conversion.
  if (v.is_number_integer()) return v.is_number_unsigned() && v.get<std::uint64_t>() > INT64_MAX ? INT64_MAX : v.get<std::int64_t>();
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (!(d == d)) return std::nullopt;
    // Converting a double outside the 64-bit range is undefined, so limits just inside 2^63 (about
    // 9.22e18) are tested first. The cast drops the fraction: 4.9 becomes 4.
    if (d >= 9.2e18) return INT64_MAX;
    if (d <= -9.2e18) return INT64_MIN;
    return static_cast<std::int64_t>(d);
  }
  return std::nullopt;
}

// Entries that aren't objects or lack the key are passed over. An id that isn't a number reads as
// nullopt, which never equals id, so the string "4" doesn't match 4. The result points into the
// table and must not outlive it.
const foundation::Value* findById(const std::vector<foundation::Value>& table, const char* idKey, std::int64_t id) {
  for (const auto& d : table) {
    if (!d.is_object()) continue;
    const auto it = d.find(idKey);
    if (it == d.end()) continue;
    if (asInteger(*it) == id) return &d;
  }
  return nullptr;
}

// Tests for the key alone, whatever its value: {"maxmin": false} still counts as having it.
bool has(const foundation::Value* d, const char* key) { return d && d->contains(key); }

// A value that isn't a number reads as 0, just like a missing key, and large ones are held to the
// int range: 3000000000 becomes 2147483647.
int integer(const foundation::Value* d, const char* key) {
  if (!d) return 0;
  const auto it = d->find(key);
  if (it == d->end()) return 0;
  const auto n = asInteger(*it).value_or(0);
  return n > INT32_MAX ? INT32_MAX : n < INT32_MIN ? INT32_MIN : static_cast<int>(n);
}

std::optional<std::string> text(const foundation::Value* d, const char* key) {
  if (!d) return std::nullopt;
  const auto it = d->find(key);
  if (it == d->end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

// Built on first use, which is when the shader texts are fetched. With these tables
// getFilterRequreBlur(4) is 4, while getStyleFilterForceHDR(4) is 0 because style 4 has no such
// key.
KarvoFilterDescriptor& KarvoFilterDescriptor::sharedInstance() {
  static KarvoFilterDescriptor instance(
      {foundation::Value{{"styleid", 4}, {"stylecode1", karvo_shaders::text("style4")}},
       foundation::Value{{"styleid", 5}, {"stylecode1", karvo_shaders::text("style5")}}},
      {foundation::Value{{"lensid", 4}, {"lenscode2", karvo_shaders::text("lens4")}, {"lensblur", 4}}});
  return instance;
}

KarvoFilterDescriptor::KarvoFilterDescriptor(std::vector<foundation::Value> styles, std::vector<foundation::Value> lenses)
    : styles_(std::move(styles)), lenses_(std::move(lenses)) {}

KarvoFilterDescriptor::~KarvoFilterDescriptor() = default;

const foundation::Value* KarvoFilterDescriptor::styleDescriptor(std::int64_t styleId) const {
  return findById(styles_, "styleid", styleId);
}
const foundation::Value* KarvoFilterDescriptor::lensDescriptor(std::int64_t lensId) const {
  return findById(lenses_, "lensid", lensId);
}

bool KarvoFilterDescriptor::doesFilterRequrePosition(std::int64_t lensId) const {
  return has(lensDescriptor(lensId), "requirerPosition");
}
int KarvoFilterDescriptor::getFilterRequreBlur(std::int64_t lensId) const { return integer(lensDescriptor(lensId), "lensblur"); }
bool KarvoFilterDescriptor::doesFilterRequreMaxMin(std::int64_t lensId) const { return has(lensDescriptor(lensId), "maxmin"); }
// A "maxmin" lens counts even when it names no auxiliary, so getLensAuxilaryName can be nullopt
// while this is true.
bool KarvoFilterDescriptor::doesFilterRequreLensAuxilary(std::int64_t lensId) const {
  const auto* d = lensDescriptor(lensId);
  return has(d, "maxmin") || has(d, "lens_auxilary");
}
int KarvoFilterDescriptor::getLensFilterType(std::int64_t lensId) const { return integer(lensDescriptor(lensId), "lens_type"); }
std::optional<std::string> KarvoFilterDescriptor::getLensAuxilaryName(std::int64_t lensId) const {
  return text(lensDescriptor(lensId), "lens_auxilary");
}
int KarvoFilterDescriptor::getStyleFilterType(std::int64_t styleId) const {
  return integer(styleDescriptor(styleId), "stype_type");
}
std::optional<std::string> KarvoFilterDescriptor::getStyleFilter3DLUTImageName(std::int64_t styleId) const {
  return text(styleDescriptor(styleId), "3DLUT");
}
int KarvoFilterDescriptor::getStyleFilterForceHDR(std::int64_t styleId) const {
  return integer(styleDescriptor(styleId), "ForceHDR");
}
std::optional<std::string> KarvoFilterDescriptor::getStyleAuxilaryName(std::int64_t styleId) const {
  return text(styleDescriptor(styleId), "style_auxilary");
}
