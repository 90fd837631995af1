#pragma once
// Keeps a picture of the window in KWL_SCREENSHOT_DIR (when set) to look at.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"

namespace kwltest {

inline void keepScreenshot(ui::Window& window, const std::string& name) {
  const char* keep = std::getenv("KWL_SCREENSHOT_DIR");
  if (!keep) return;
  window.layoutIfNeeded();
  ui::Renderer renderer(2);
  renderer.render(window);
  EXPECT_TRUE(renderer.writePng(std::string(keep) + "/" + name + ".png").ok());
}

}  // namespace kwltest
