/*
 * Keeps one table of titles and factories, merged from a local row and six lists of other areas,
 * and wraps a chosen screen so that it can be closed. No screen exists until a row's make runs,
 * and each run of makeClosable asks for a screen again. The table is built on the first call and
 * shared afterwards.
 */
#include "shell/KWLGalleryScreens.h"

#include "broadcast/KWLBroadcastGalleryScreens.h"
#include "broadcast/TestViewController.h"
#include "discovery/spare/KWLDiscoveryGalleryScreens.h"
#include "photos/KWLPhotoGalleryScreens.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "profile/KWLProfileGalleryScreens.h"
#include "photos/KWLPhotoTabBarController.h"
#include "sharing/KWLMakeRedEnvelopeViewController.h"
#include "sharing/KWLSharingGalleryScreens.h"
#include "wallet/KWLWalletGalleryScreens.h"

std::shared_ptr<ui::ViewController> KWLGalleryScreen::makeClosable() const {
  // A row without a factory and a factory that returns null both end in null, so the caller must
  // test the result.
  auto screen = make ? make() : nullptr;
  if (!screen) return nullptr;
  screen->navigationItem().setTitle(title);
  auto navigation = std::make_shared<ui::NavigationController>(screen);
  // Weak, because the navigation controller holds the screen, whose bar button holds this handler;
  // a strong pointer would close the circle and keep them alive.
  std::weak_ptr<ui::NavigationController> weak = navigation;
  screen->navigationItem().setLeftBarButtonItem(
      ui::BarButtonItem::withTitle("关闭", ui::BarButtonItemStyle::Plain, [weak](ui::BarButtonItem&) {
        if (auto n = weak.lock()) n->dismissViewController(true);
      }));
  return navigation;
}

const std::vector<KWLGalleryScreen>& kwl_galleryScreens() {
  // The picker factory is installed as part of this first build, not again on later calls.
  static const std::vector<KWLGalleryScreen> screens = [] {
    // The poster's "去相册" opens the album picker here too.
    KWLMakeRedEnvelopeViewController::setPhotoLibraryPickerFactory([] {
      return std::static_pointer_cast<ui::ViewController>(
          std::make_shared<KWLPhotoTabBarController>(KWLPhotoTabBarController::kTypeImage));
    });
    std::vector<KWLGalleryScreen> list = {
        {"主播底部栏 (TestViewController)", [] { return std::make_shared<TestViewController>(); }},
    };
    // Copied field by field into this table's row type; the order of these loops is the order of
    // the rows.
    for (auto& screen : kwl_broadcastGalleryScreens()) list.push_back({screen.title, screen.make});
    for (auto& screen : kwl_profileGalleryScreens()) list.push_back({screen.title, screen.make});
    for (auto& screen : kwl_sharingGalleryScreens()) list.push_back({screen.title, screen.make});
    for (auto& screen : kwl_walletGalleryScreens()) list.push_back({screen.title, screen.make});
    for (auto& screen : kwl_photoGalleryScreens()) list.push_back({screen.title, screen.make});
    for (auto& screen : kwl_discoveryGalleryScreens()) list.push_back({screen.title, screen.make});
    return list;
  }();
  return screens;
}
