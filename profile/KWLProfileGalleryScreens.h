#pragma once
// Profile screens made for the toolkit gallery so a person can look at them and try their
// controls: a stage that opens the profile card for the signed-in user or another user, the
// blacklist and follow lists of the signed-in user, the address-book contacts list, and the
// people and follower rows over the recommended users, and the recent broadcasts as a
// broadcast list. Main queue only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {
class ViewController;
}

struct KWLProfileGalleryScreen {
  std::string title;
  std::function<std::shared_ptr<ui::ViewController>()> make;
};

std::vector<KWLProfileGalleryScreen> kwl_profileGalleryScreens();
