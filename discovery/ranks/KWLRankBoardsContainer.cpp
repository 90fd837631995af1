/*
 * Builds the board screens and keeps a segmented control in the title view in step with them.
 * Loading the view runs the bar, the screens and the language observer in that order; a language
 * change runs only the bar step again, so the screens and their rows stay as they are. A tap on
 * the control goes to the pager through scrollToPage, and a page turn comes back through the
 * delegate call, which moves the selection. Subclasses supply the titles, class names, width and
 * bar buttons.
 */
#include "discovery/ranks/KWLRankBoardsContainer.h"

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "discovery/feeds/KWLSegmentedControl.h"
#include "discovery/ranks/KWLRankBoards.h"
#include "discovery/ranks/KWLRankViewController.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

KWLRankBoardsContainer::~KWLRankBoardsContainer() = default;

void KWLRankBoardsContainer::viewDidLoad() {
  KWLPageViewController::viewDidLoad();
  view()->setBackgroundColor(KWLConfig::defaultBackgroudColor());
  styleNavigationBar();
  loadViewControllers();
  registerNotifications();
}

void KWLRankBoardsContainer::styleNavigationBar() {
  setTitle(KWLLocalizedString("排行榜"));
  styleBarButtons();
  KWLSegmentedControl::Style style{KWLConfig::baseLightFontWithSize(18), KWLConfig::baseMediumFontWithSize(18),
                                   KWLConfig::segmentTitleNormalColor(), KWLConfig::segmentTitleSelectedColor(),
                                   KWLConfig::defaultTintColor()};
  topSegmentedControl_ =
      std::make_shared<KWLSegmentedControl>(ui::Rect{0, 0, segmentedControlWidth(), 44}, titleArray(), style);
  // A rebuilt control marks the page shown, not its first segment.
  topSegmentedControl_->setSelectedSegmentIndex(static_cast<long>(page()), false);
  // The control belongs to this object and holds the block, so a strong capture would close a
  // cycle and neither would be freed.
  std::weak_ptr<KWLRankBoardsContainer> weak = weakAs<KWLRankBoardsContainer>();
  topSegmentedControl_->setIndexChangeBlock([weak](long index) {
    if (auto self = weak.lock()) self->scrollToPage(index, true);
  });
  navigationItem().setTitleView(topSegmentedControl_);
}

void KWLRankBoardsContainer::loadViewControllers() {
  std::vector<std::shared_ptr<ui::ViewController>> screens;
  // Titles and screens are matched by position alone, so the names must come in the order of
  // titleArray.
  for (const auto& name : boardClassNames()) {
    auto board = kwl_makeRankBoard(name);
    if (!board) continue;
    // Done before the screen is made, so whatever a subclass sets on the board is in place when
    // the screen loads its view and activates it.
    prepareBoard(*board);
    screens.push_back(std::make_shared<KWLRankViewController>(board));
  }
  addViewControllers(std::move(screens));
  setDelegate(weakAs<KWLRankBoardsContainer>());
}

void KWLRankBoardsContainer::registerNotifications() {
  std::weak_ptr<KWLRankBoardsContainer> weak = weakAs<KWLRankBoardsContainer>();
  languageObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
      KWLChangeLanguageNotification, [weak](const foundation::Notification&) {
        // The bar is rebuilt in a later main queue turn, not inside the post. The pointer is
        // locked there, so a container freed in between is skipped.
        foundation::mainQueue().async([weak] {
          if (auto self = weak.lock()) self->changeLanguage();
        });
      });
}

void KWLRankBoardsContainer::changeLanguage() { styleNavigationBar(); }

void KWLRankBoardsContainer::backAction() {
  auto navigation = navigationController();
  if (!navigation) return;
  // The root of a presented navigation controller has nothing to go back to: it closes.
  if (navigation->viewControllers().size() <= 1) {
    navigation->dismissViewController(true);
  } else {
    navigation->popViewController(true);
  }
}

void KWLRankBoardsContainer::pageViewController(KWLPageViewController&, long scrollToPage) {
  if (topSegmentedControl_) topSegmentedControl_->setSelectedSegmentIndex(scrollToPage, true);
}
