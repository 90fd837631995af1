/*
 * Supplies a ranks container with two titles, the matching view model classes and the user they
 * rank for, and picks the bar button by whether a close button was asked for.
 */
#include "discovery/ranks/KWLSponsorsPageViewController.h"

#include "app/core/KWLUtility.h"
#include "app/ui/UIViewController+KWLAdditions.h"
#include "discovery/ranks/KWLRankBaseViewModel.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationItem.h"

KWLSponsorsPageViewController::KWLSponsorsPageViewController(std::shared_ptr<KWLUser> user) : user_(std::move(user)) {}

std::vector<std::string> KWLSponsorsPageViewController::titleArray() const {
  return {KWLLocalizedString("周榜"), KWLLocalizedString("总榜")};
}

// The order must match titleArray: index 0 is the week, index 1 the total. viewDidAppear relies on
// it too when it turns to page 1.
std::vector<std::string> KWLSponsorsPageViewController::boardClassNames() const {
  return {"KWLWeekSponsorsViewModel", "KWLTotalSponsorsViewModel"};
}

void KWLSponsorsPageViewController::prepareBoard(KWLRankBaseViewModel& board) { board.setUser(user_); }

void KWLSponsorsPageViewController::styleBarButtons() {
  std::weak_ptr<KWLSponsorsPageViewController> weak = weakAs<KWLSponsorsPageViewController>();
  if (showCloseButton_) {
    navigationItem().setRightBarButtonItem(ui::BarButtonItem::withImage(ui::Image::named("btn-close"), [weak](auto&) {
      if (auto self = weak.lock()) self->dismiss();
    }));
    // Returning here keeps the back button from being added beside the close button.
    return;
  }
  kwl_addBackButtonWithAction(*this, [weak](std::shared_ptr<ui::BarButtonItem>) {
    if (auto self = weak.lock()) self->backAction();
  });
}

void KWLSponsorsPageViewController::viewDidAppear(bool animated) {
  KWLRankBoardsContainer::viewDidAppear(animated);
  if (scrollToPageTotal_) scrollToPage(1, true);
}

void KWLSponsorsPageViewController::dismiss() { dismissViewController(true); }
