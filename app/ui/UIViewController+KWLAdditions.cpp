#include "app/ui/UIViewController+KWLAdditions.h"

#include "app/ui/KWLEnlargeButton.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ViewController.h"

void kwl_addBackButtonWithAction(ui::ViewController& controller,
                                 std::function<void(std::shared_ptr<ui::BarButtonItem>)> action) {
  auto button = std::make_shared<KWLEnlargeButton>(ui::Rect{0, 0, 22, 22});
  button->setImage(ui::Image::named("icon_nav_back"), ui::ControlStates::Normal);
  auto item = ui::BarButtonItem::withCustomView(button);
  std::weak_ptr<ui::BarButtonItem> weakItem = item;
  button->addAction(ui::ControlEvent::TouchUpInside, [weakItem, action = std::move(action)](ui::Control&) {
    if (action) action(weakItem.lock());
  });
  controller.navigationItem().setLeftBarButtonItem(item);
}

std::shared_ptr<ui::View> kwl_viewForTransitionContext(ui::ViewController& controller,
                                                        const KWLTransitionContext& context) {
  if (context.answersViewForKey()) return context.viewForKey(context.fromViewController() == &controller);
  return controller.view();
}
