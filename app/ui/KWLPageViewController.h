#pragma once
// A row of child screens side by side in one horizontally paging scroll view, one full page
// each. The container forwards the appearance calls to its children itself, so a child hears
// "appear" only when its page shows and "disappear" when it is scrolled away, and it adds a
// child's view to the scroll view only when its page is first needed. The delegate hears the
// page every scroll ends on. A change of page without animation completes at once.
// Main thread only.
#include <cstddef>
#include <memory>
#include <vector>

#include "app/ui/KWLBaseViewController.h"
#include "platform/ui/Geometry.h"

namespace ui {
class ScrollView;
}
class KWLPageViewController;

class KWLPageViewControllerDelegate {
 public:
  virtual ~KWLPageViewControllerDelegate() = default;
  virtual void pageViewController(KWLPageViewController& controller, long scrollToPage) = 0;
};

class KWLPageViewController : public KWLBaseViewController {
 public:
  KWLPageViewController();
  ~KWLPageViewController() override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  bool shouldAutomaticallyForwardAppearanceMethods() const override { return false; }

  // Made in viewDidLoad.
  const std::shared_ptr<ui::ScrollView>& scrollView() const { return scrollView_; }
  const std::vector<std::shared_ptr<ui::ViewController>>& viewControllers() const { return viewControllers_; }
  // Installs the children in page order and shows page 0; an empty list changes nothing.
  void addViewControllers(std::vector<std::shared_ptr<ui::ViewController>> controllers);

  std::size_t page() const { return page_; }
  void setPage(std::size_t page);
  // The page shown before the change in progress; equal to page() at rest.
  std::size_t lastPage() const { return lastPage_; }
  // The child of page().
  std::shared_ptr<ui::ViewController> currentViewController() const { return current_; }

  std::weak_ptr<KWLPageViewControllerDelegate> delegate() const { return delegate_; }
  void setDelegate(std::weak_ptr<KWLPageViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }

  // A programmatic change (segmented controls); a page out of range changes nothing.
  void scrollToPage(long page, bool animated);
  void previousPage();
  void nextPage();
  // Puts the child's view of `page` into the scroll view at its page rectangle, once.
  void loadScrollViewWithPage(long page);
  // The page rectangle of `page` in the scroll view's content.
  ui::Rect pageRect(long page) const;

  // Scroll view events; subclasses that override call these.
  virtual void scrollViewDidEndScrollingAnimation(ui::ScrollView& scrollView);
  virtual void scrollViewDidEndDecelerating(ui::ScrollView& scrollView);
  virtual void scrollViewDidScroll(ui::ScrollView&) {}

 private:
  class ScrollDelegate;
  std::shared_ptr<ui::ViewController> child(std::size_t page) const;
  void updateContentSize();
  // Sends the "will" halves of a change from lastPage to page.
  void beginChange(std::size_t from, std::size_t to, bool animated);
  void scrollToCurrentPage(bool animated);
  // The end of a programmatic change: the "did" halves, lastPage := page, the delegate.
  void finishChange(bool tellDelegate);
  void tellDelegate();

  std::shared_ptr<ui::ScrollView> scrollView_;
  std::shared_ptr<ScrollDelegate> scrollDelegate_;
  std::vector<std::shared_ptr<ui::ViewController>> viewControllers_;
  std::size_t page_ = 0;
  std::size_t lastPage_ = 0;
  bool changeInProgress_ = false;
  std::shared_ptr<ui::ViewController> current_;
  std::weak_ptr<KWLPageViewControllerDelegate> delegate_;
};

// The container a child was installed in by addViewControllers (not retained), or null.
KWLPageViewController* kwl_pageViewController(const ui::ViewController& controller);
void kwl_setPageViewController(const ui::ViewController& controller, KWLPageViewController* container);
