#include "streaming/filterengine/KarvoShaderTexts.h"

#include <map>

namespace karvo_shaders {

const std::string& text(const std::string& role) {
  // Generated at configure time from resources/shaders/filterengine/<role>.glsl.
  static const std::map<std::string, std::string> kTexts = {
#include "KarvoShaderTextsData.inc"
  };
  static const std::string kNone;
  const auto it = kTexts.find(role);
  return it == kTexts.end() ? kNone : it->second;
}

}  // namespace karvo_shaders
