#pragma once
// The discovery screens the gallery (kwl --gallery) lists: the user search, the
// recommended users, the rank boards, the sponsor boards and the sponsors list of the
// signed-in user, and a stage
// with the spare empty states and rank avatars that no screen of the app shows, and the
// lives-and-photos following grid.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {
class ViewController;
}

struct KWLDiscoveryGalleryScreen {
  std::string title;
  std::function<std::shared_ptr<ui::ViewController>()> make;
};

std::vector<KWLDiscoveryGalleryScreen> kwl_discoveryGalleryScreens();
