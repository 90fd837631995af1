#pragma once
// The sharing screens that no screen of the application opens on its own in a fresh
// install (the promotion poster, the share sheet over sample texts), for the gallery.
// Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {
class ViewController;
}

struct KWLSharingGalleryScreen {
  std::string title;
  std::function<std::shared_ptr<ui::ViewController>()> make;
};

std::vector<KWLSharingGalleryScreen> kwl_sharingGalleryScreens();
