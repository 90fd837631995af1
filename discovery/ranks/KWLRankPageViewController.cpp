/*
 * Gives the shared container its four boards, titles, control width and back button, and adds the
 * scroll-to-top rule: the flag is on for the current board and off for the others. That rule is
 * applied when the screen appears and again at each page change reported by the pager.
 */
#include "discovery/ranks/KWLRankPageViewController.h"

#include "app/core/KWLUtility.h"
#include "app/ui/UIViewController+KWLAdditions.h"
#include "discovery/feeds/KWLScrollToTopProtocol.h"
#include "platform/ui/Screen.h"

// Pairs with boardClassNames by position, so a change of order must be made in both. The strings
// are looked up on each call, which is how a rebuilt bar gets the new language.
std::vector<std::string> KWLRankPageViewController::titleArray() const {
  return {KWLLocalizedString("新人榜"), KWLLocalizedString("人气榜"), KWLLocalizedString("赞助榜"),
          KWLLocalizedString("收券榜")};
}

std::vector<std::string> KWLRankPageViewController::boardClassNames() const {
  return {"KWLRankNewUsersViewModel", "KWLRankLovedUsersViewModel", "KWLRankSponsoringUsersViewModel",
          "KWLRankSponsoredUsersViewModel"};
}

// A screen 375 points wide gives a control of 325.
double KWLRankPageViewController::segmentedControlWidth() const { return ui::Screen::main().bounds().width() - 50; }

void KWLRankPageViewController::styleBarButtons() {
  std::weak_ptr<KWLRankPageViewController> weak = weakAs<KWLRankPageViewController>();
  kwl_addBackButtonWithAction(*this, [weak](std::shared_ptr<ui::BarButtonItem>) {
    if (auto self = weak.lock()) self->backAction();
  });
}

void KWLRankPageViewController::viewDidAppear(bool animated) {
  KWLRankBoardsContainer::viewDidAppear(animated);
  // Boards start with the flag off, so the page shown gets it here without waiting for a page
  // turn.
  const auto current = currentViewController();
  for (const auto& child : viewControllers()) {
    if (auto board = std::dynamic_pointer_cast<KWLScrollToTopProtocol>(child)) board->setScrollToTopEnabled(child == current);
  }
}

void KWLRankPageViewController::pageViewController(KWLPageViewController& controller, long scrollToPage) {
  // The base call moves the selected segment; without it the control would stay on the old page.
  KWLRankBoardsContainer::pageViewController(controller, scrollToPage);
  const auto current = controller.currentViewController();
  for (const auto& child : controller.viewControllers()) {
    if (auto board = std::dynamic_pointer_cast<KWLScrollToTopProtocol>(child)) board->setScrollToTopEnabled(child == current);
  }
}
