#pragma once
// Where the program's read-only resources live (text tables, calling-code files,
// images): $KWL_RESOURCES_DIR, else the resources folder of the source tree this
// library was built from. Any thread.
#include <optional>
#include <string>
#include <string_view>

class KWLResourceBundle {
 public:
  static std::string resourcesDirectory();
  // Overrides the folder (tests); nullopt goes back to the default choice.
  static void setResourcesDirectory(std::optional<std::string> path);
  // resourcesDirectory()/<relative>.
  static std::string pathForResource(std::string_view relative);
};
