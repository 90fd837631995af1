#pragma once
// The wallet's screens for the program's gallery (kwl --gallery): the four kinds of the
// wallet screen, each shown as a modal one with "关闭", the three record lists and the
// agent's team.
// Main queue only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {
class ViewController;
}

struct KWLWalletGalleryScreen {
  std::string title;
  std::function<std::shared_ptr<ui::ViewController>()> make;
};

std::vector<KWLWalletGalleryScreen> kwl_walletGalleryScreens();
