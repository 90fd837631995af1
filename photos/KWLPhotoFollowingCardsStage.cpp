/*
 * Feeds literal JSON through the photo model and its view model into card cells laid side by side,
 * and lets a button add further cells that run the appear animation.
 */
#include "photos/KWLPhotoFollowingCardsStage.h"

#include "app/core/KWLLivePhotoFollowingUIMark.h"
#include "app/ui/KWLConfig.h"
#include "models/photos/KWLPhoto.h"
#include "photos/KWLPhotoFollowingCell.h"
#include "platform/foundation/Json.h"
#include "platform/ui/Button.h"

namespace {

std::shared_ptr<KWLPhotoFollowingCellViewModel> card(const char* json) {
  // Text that does not parse becomes a default Value, so an empty optional is not dereferenced.
  return std::make_shared<KWLPhotoFollowingCellViewModel>(
      KWLBaseModel::objectWithKeyValues<KWLPhoto>(foundation::parseJson(json).value_or(foundation::Value())));
}

}  // namespace

void KWLPhotoFollowingCardsStage::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  view()->setBackgroundColor(KWLConfig::defaultBackgroudColor());
  const ui::Size size = KWLLivePhotoFollowingUIMark::photoCellSize();
  const double step = size.width + KWLLivePhotoFollowingUIMark::photoCellInterItemSpace();
  const char* states[] = {R"({"n_likes": 1234, "n_author_unread_comments": 3, "state": "normal"})",
                          R"({"n_likes": 9, "state": "will_destruct"})", R"({"n_likes": 0, "state": "destructing"})"};
  double x = 0;
  for (const char* state : states) {
    auto cell = std::make_shared<KWLPhotoFollowingCell>();
    cell->setFrame({x, 80, size.width, size.height});
    view()->addSubview(cell);
    cell->setViewModel(card(state));
    x += step;
  }
  // After three states x is 3 * step, the fourth column, which the button and the cells it adds
  // share.
  auto popIn = std::make_shared<ui::Button>(ui::Rect{x, 80, size.width, size.height});
  popIn->setTitle("+");
  popIn->setTitleColor(KWLConfig::defaultTintColor());
  popIn->setAccessibilityIdentifier("gallery.photocard.popin");
  // The view holds the button and the button its action, so a strong reference here would form a
  // cycle.
  std::weak_ptr<ui::View> root = view();
  popIn->addAction(ui::ControlEvent::TouchUpInside, [root, size, x](ui::Control&) {
    auto v = root.lock();
    if (!v) return;
    auto fresh = card(R"({"n_likes": 1})");
    // Must be set before startAppearAnimationIfNeeded, which returns at once when this flag is
    // off.
    fresh->willRunAppearAnimation = true;
    auto cell = std::make_shared<KWLPhotoFollowingCell>();
    cell->setFrame({x, 80 + size.height + KWLLivePhotoFollowingUIMark::photoCellLineSpace(), size.width, size.height});
    v->addSubview(cell);
    cell->setViewModel(fresh);
    cell->startAppearAnimationIfNeeded();
  });
  view()->addSubview(popIn);
}
