#pragma once
// Screens that nothing in the application opens (debug and spare screens), listed in the
// toolkit gallery (`kwl --gallery`) so a person can look at them and try their controls.
// Add a row to the table in KWLGalleryScreens.cpp to list another. Main queue only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {
class ViewController;
}

struct KWLGalleryScreen {
  std::string title;
  std::function<std::shared_ptr<ui::ViewController>()> make;

  // A new screen as the root of a navigation controller whose bar's "关闭" dismisses it,
  // for presenting over the gallery.
  std::shared_ptr<ui::ViewController> makeClosable() const;
};

const std::vector<KWLGalleryScreen>& kwl_galleryScreens();
