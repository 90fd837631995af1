#pragma once
// Image names with the running variant's suffix. Any thread.
#include <string>
#include <string_view>

class KWLSelectImageManager {
 public:
  // The name followed by "_kwl2", "_kwl3", "_kwl4" or "_kwl6" in the second, third,
  // fourth and sixth variants; unchanged in the others.
  static std::string selectImageWithImage(std::string_view name);
};
