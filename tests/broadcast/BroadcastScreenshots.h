#pragma once
// Renders a window as the screen shows it, checks that it is not blank, and keeps the
// picture as <KWL_SCREENSHOT_DIR>/<name>.png when that variable is set. Main thread.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"

namespace kwltest {

inline void renderScreen(ui::Window& window, const std::string& name) {
  window.layoutIfNeeded();
  ui::Renderer renderer(2);
  renderer.render(window);
  std::set<std::uint32_t> colours;
  for (int y = 0; y < renderer.pixelHeight(); y += 3) {
    for (int x = 0; x < renderer.pixelWidth(); x += 3) colours.insert(renderer.pixelAt(x, y));
  }
  EXPECT_GT(colours.size(), 12u) << name << " looks blank";
  if (const char* keep = std::getenv("KWL_SCREENSHOT_DIR")) {
    std::filesystem::create_directories(keep);
    EXPECT_TRUE(renderer.writePng(std::string(keep) + "/" + name + ".png").ok());
  }
}

}  // namespace kwltest
