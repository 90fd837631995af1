#pragma once
// The broadcaster's screens that nothing in the application opens, made for the toolkit
// gallery so a person can look at them and try their controls: the start toolbar on a
// dark stage that shows the last reported tap, and the post chooser (its live choice is
// answered as allowed, with no server asked). Main queue only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {
class ViewController;
}

struct KWLBroadcastGalleryScreen {
  std::string title;
  std::function<std::shared_ptr<ui::ViewController>()> make;
};

std::vector<KWLBroadcastGalleryScreen> kwl_broadcastGalleryScreens();
