#include "platform/ui/TabBarController.h"

#include <algorithm>

#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/View.h"

namespace ui {

namespace {
class TabContainerView : public View {
 public:
  explicit TabContainerView(TabBarController* owner) : View(Screen::main().bounds()), owner_(owner) {}
  void layoutSubviews() override {
    auto& bar = owner_->tabBar();
    const Rect b = bounds();
    bar.setFrame({0, b.height() - TabBar::kHeight, b.width(), TabBar::kHeight});
    if (auto* sel = owner_->selectedViewController()) {
      if (auto v = sel->viewIfLoaded(); v && v->superview() == this) v->setFrame(owner_->contentFrame());
    }
  }

 private:
  TabBarController* owner_;
};
}  // namespace

TabBarController::TabBarController() = default;
TabBarController::~TabBarController() = default;

TabBar& TabBarController::tabBar() {
  if (!bar_) bar_ = std::make_shared<TabBar>();
  return *bar_;
}

void TabBarController::loadView() {
  auto v = std::make_shared<TabContainerView>(this);
  v->setBackgroundColor(Color::whiteColor());
  setView(v);
  v->addSubview(std::static_pointer_cast<View>(tabBar().shared_from_this()));
  if (selected_ < tabs_.size()) show(selected_, false);
}

Rect TabBarController::contentFrame() const {
  const Rect b = viewIfLoaded() ? viewIfLoaded()->bounds() : Screen::main().bounds();
  if (!bar_ || bar_->isHidden() || bar_->isTranslucent()) return b;
  return {b.x(), b.y(), b.width(), std::max(0.0, b.height() - TabBar::kHeight)};
}

void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> list, bool) {
  list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
  ViewController* old = selectedViewController();
  const bool onScreen = isAppearingOrAppeared();
  if (old && onScreen) old->beginAppearanceTransition(false, false);
  if (old) {
    if (auto v = old->viewIfLoaded()) v->removeFromSuperview();
  }
  if (old && onScreen) old->endAppearanceTransition();
  for (auto& c : tabs_) {
    if (std::find(list.begin(), list.end(), c) == list.end()) {
      c->willMoveToParentViewController(nullptr);
      c->removeFromParentViewController();
    }
  }
  tabs_ = std::move(list);
  for (auto& c : tabs_) {
    if (c->parentViewController() != this) {
      addChildViewController(c);
      c->didMoveToParentViewController(this);
    }
  }
  selected_ = tabs_.empty() ? 0 : std::min(selected_, tabs_.size() - 1);
  rebuildItems();
  if (isViewLoaded() && !tabs_.empty()) show(selected_, onScreen);
}

void TabBarController::rebuildItems() {
  std::vector<TabBarItem*> items;
  for (auto& c : tabs_) items.push_back(&c->tabBarItem());
  std::weak_ptr<TabBarController> weak;
  tabBar().setItems(items, [this](std::size_t i) { userSelectedIndex(i); });
  tabBar().setSelectedIndex(selected_);
}

ViewController* TabBarController::selectedViewController() const {
  return selected_ < tabs_.size() ? tabs_[selected_].get() : nullptr;
}

void TabBarController::setSelectedViewController(const ViewController* c) {
  for (std::size_t i = 0; i < tabs_.size(); ++i) {
    if (tabs_[i].get() == c) setSelectedIndex(i);
  }
}

void TabBarController::setSelectedIndex(std::size_t index) {
  if (index >= tabs_.size()) return;
  if (index == selected_ && (!isViewLoaded() || (tabs_[index]->viewIfLoaded() &&
                                                 tabs_[index]->viewIfLoaded()->superview() == view().get()))) {
    return;
  }
  ViewController* old = selectedViewController();
  const bool onScreen = isAppearingOrAppeared();
  if (isViewLoaded() && old && index != selected_) {
    if (onScreen) old->beginAppearanceTransition(false, false);
    if (auto v = old->viewIfLoaded()) v->removeFromSuperview();
    if (onScreen) old->endAppearanceTransition();
  }
  selected_ = index;
  tabBar().setSelectedIndex(index);
  if (isViewLoaded()) show(index, onScreen);
}

void TabBarController::show(std::size_t index, bool notifyAppearance) {
  auto c = tabs_[index];
  auto v = c->view();
  v->setFrame(contentFrame());
  view()->insertSubviewBelow(v, bar_.get());
  if (notifyAppearance) {
    c->beginAppearanceTransition(true, false);
    c->endAppearanceTransition();
  }
  updateTabBarVisibility();
}

void TabBarController::userSelectedIndex(std::size_t index) {
  if (index >= tabs_.size()) return;
  auto c = tabs_[index];
  auto d = delegate_.lock();
  if (d && !d->shouldSelectViewController(*this, *c)) return;
  setSelectedIndex(index);
  if (d) d->didSelectViewController(*this, *c);
}

void TabBarController::updateTabBarVisibility() {
  bool hide = false;
  if (auto* nav = dynamic_cast<NavigationController*>(selectedViewController())) {
    const auto& stack = nav->viewControllers();
    for (std::size_t i = 1; i < stack.size(); ++i) hide = hide || stack[i]->hidesBottomBarWhenPushed();
  }
  tabBar().setHidden(hide);
  if (isViewLoaded()) view()->setNeedsLayout();
}

std::vector<ViewController*> TabBarController::appearanceChildren() const {
  if (auto* s = selectedViewController()) return {s};
  return {};
}

InterfaceOrientationMask TabBarController::supportedInterfaceOrientations() const {
  auto* s = selectedViewController();
  return s ? s->supportedInterfaceOrientations() : ViewController::supportedInterfaceOrientations();
}

StatusBarStyle TabBarController::preferredStatusBarStyle() const {
  auto* s = selectedViewController();
  return s ? s->preferredStatusBarStyle() : StatusBarStyle::Default;
}

}  // namespace ui
