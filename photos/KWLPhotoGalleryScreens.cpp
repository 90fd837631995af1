/*
 * Supplies the toolkit gallery with titled screens, each paired with a factory that builds its
 * stage only when called, so listing the screens creates no view controllers.
 */
#include "photos/KWLPhotoGalleryScreens.h"

#include "app/ui/KWLBaseViewController.h"
#include "app/ui/KWLConfig.h"
#include "photos/KWLPhotoFollowingCardsStage.h"
#include "photos/KWLPhotoTabBarController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

namespace {

// A plain stage with one button; a tap presents a new picker in its photo post mode.
class KWLPhotoPostStage : public KWLBaseViewController {
 public:
  void viewDidLoad() override {
    KWLBaseViewController::viewDidLoad();
    view()->setBackgroundColor(KWLConfig::defaultBackgroudColor());
    auto button = std::make_shared<ui::Button>(ui::Rect(30, 200, view()->bounds().size.width - 60, 44));
    button->setTitle("发布照片");
    button->setTitleColor(ui::Color::whiteColor());
    button->setBackgroundColor(KWLConfig::defaultTintColor());
    button->setAccessibilityIdentifier("gallery.photo");
    // The button is held by this controller's view, so a strong capture in its action would keep
    // the stage alive in a cycle.
    std::weak_ptr<KWLPhotoPostStage> weak = std::static_pointer_cast<KWLPhotoPostStage>(shared_from_this());
    button->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
      if (auto s = weak.lock()) {
        s->presentViewController(std::make_shared<KWLPhotoTabBarController>(KWLPhotoTabBarController::kTypePhotoPost), true);
      }
    });
    view()->addSubview(button);
  }
};

}  // namespace

std::vector<KWLPhotoGalleryScreen> kwl_photoGalleryScreens() {
  return {{"照片发布 (KWLPhotoTabBarController)", [] { return std::make_shared<KWLPhotoPostStage>(); }},
          {"关注照片卡片 (KWLPhotoFollowingCell)", [] { return std::make_shared<KWLPhotoFollowingCardsStage>(); }}};
}
