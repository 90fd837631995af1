#include "app/core/KWLSelectImageManager.h"

#include "app/core/KWLAppKey.h"

std::string KWLSelectImageManager::selectImageWithImage(std::string_view name) {
  std::string result(name);
  if (KWLAppKey::isSecondary()) return result + "_kwl2";
  if (KWLAppKey::isThird()) return result + "_kwl3";
  if (KWLAppKey::isFourth()) return result + "_kwl4";
  if (KWLAppKey::isSixth()) return result + "_kwl6";
  return result;
}
