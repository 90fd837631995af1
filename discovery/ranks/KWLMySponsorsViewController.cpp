/*
 * Adds a title and one way out to the ranked list screen. viewDidLoad picks the close or the back
 * button from showCloseButton_; the buttons call dismiss and backAction, which act on the
 * navigation controller when there is one.
 */
#include "discovery/ranks/KWLMySponsorsViewController.h"

#include "app/core/KWLUtility.h"
#include "app/ui/UIViewController+KWLAdditions.h"
#include "discovery/ranks/KWLRankBoards.h"
#include "models/app/KWLUser.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

KWLMySponsorsViewController::KWLMySponsorsViewController(std::shared_ptr<KWLMySponsorsViewModel> viewModel)
    : KWLRankViewController(std::move(viewModel)) {}

void KWLMySponsorsViewController::viewDidLoad() {
  KWLRankViewController::viewDidLoad();
  // The title is built once, here, so the user has to be set on the view model before the view
  // loads; without a user only the suffix shows.
  const auto& user = viewModel()->user();
  setTitle((user ? user->userName().value_or("") : std::string()) + KWLUtility::KWLLocalizedString("的赞助人"));
  std::weak_ptr<KWLMySponsorsViewController> weak = weakAs<KWLMySponsorsViewController>();
  // Read only at this point: changing the flag after the view has loaded does not swap the
  // buttons.
  if (showCloseButton_) {
    navigationItem().setRightBarButtonItem(ui::BarButtonItem::withImage(ui::Image::named("btn-close"), [weak](auto&) {
      if (auto self = weak.lock()) self->dismiss();
    }));
    return;
  }
  kwl_addBackButtonWithAction(*this, [weak](std::shared_ptr<ui::BarButtonItem>) {
    if (auto self = weak.lock()) self->backAction();
  });
}

void KWLMySponsorsViewController::dismiss() {
  if (auto navigation = navigationController()) {
    navigation->dismissViewController(true);
  } else {
    dismissViewController(true);
  }
}

void KWLMySponsorsViewController::backAction() {
  auto navigation = navigationController();
  // Outside a navigation controller the back button does nothing.
  if (!navigation) return;
  // The root of a presented navigation controller has nothing to go back to: it closes.
  if (navigation->viewControllers().size() <= 1) {
    navigation->dismissViewController(true);
  } else {
    navigation->popViewController(true);
  }
}
