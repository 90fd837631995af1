#pragma once
// The filter engine's style and lens descriptors: for each id, which shader pieces, images
// and uniforms the filter needs. A descriptor is a JSON dictionary (keys below); an id is
// looked up by walking the table in order and taking the first whose "styleid"/"lensid",
// read as an integer, equals it. An id no descriptor has gets the empty answer (false, 0,
// nullopt). Style keys: "styleid", "styleparameter", "stylecode1".."stylecode3",
// "requirergbhsl", "stype_type", "3DLUT", "style_auxilary", "ForceHDR". Lens keys: "lensid",
// "lens_function", "lensparameter", "lenscode1".."lenscode3", "requirergbhsl", "conflict",
// "lensblur", "requirerPosition", "maxmin", "lens_auxilary", "lens_type".
// Read-only after construction: any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

class KarvoFilterDescriptor {
 public:
  // The built-in tables: styles 4 and 5, lens 4.
  static KarvoFilterDescriptor& sharedInstance();
  // Tables of one's own (each entry a JSON dictionary).
  KarvoFilterDescriptor(std::vector<foundation::Value> styles, std::vector<foundation::Value> lenses);
  ~KarvoFilterDescriptor();

  const std::vector<foundation::Value>& styleFilterDesicriptor() const { return styles_; }
  const std::vector<foundation::Value>& lensFilterDesicriptor() const { return lenses_; }

  // The descriptor for an id, or null.
  const foundation::Value* styleDescriptor(std::int64_t styleId) const;
  const foundation::Value* lensDescriptor(std::int64_t lensId) const;

  bool doesFilterRequrePosition(std::int64_t lensId) const;
  int getFilterRequreBlur(std::int64_t lensId) const;
  bool doesFilterRequreMaxMin(std::int64_t lensId) const;
  bool doesFilterRequreLensAuxilary(std::int64_t lensId) const;
  int getLensFilterType(std::int64_t lensId) const;
  std::optional<std::string> getLensAuxilaryName(std::int64_t lensId) const;
  int getStyleFilterType(std::int64_t styleId) const;
  std::optional<std::string> getStyleFilter3DLUTImageName(std::int64_t styleId) const;
  int getStyleFilterForceHDR(std::int64_t styleId) const;
  std::optional<std::string> getStyleAuxilaryName(std::int64_t styleId) const;
  static std::optional<std::string> filterAuxilaryImageName(std::int64_t) { return std::nullopt; }

 private:
  std::vector<foundation::Value> styles_;
  std::vector<foundation::Value> lenses_;
};
