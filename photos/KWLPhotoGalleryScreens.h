#pragma once
// The photo screens that nothing in the application opens yet, for the toolkit gallery: a
// stage with a button that opens the picker for a photo post (album, crop, camera,
// publishing to the server of the configuration). Main queue only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {
class ViewController;
}

struct KWLPhotoGalleryScreen {
  std::string title;
  std::function<std::shared_ptr<ui::ViewController>()> make;
};

std::vector<KWLPhotoGalleryScreen> kwl_photoGalleryScreens();
