/*
 * Builds the bar as one full-width button inside a 30-pt container. A tap runs the action the
 * owner has set, and a toast over the container blocks the button until the toast's completion
 * turns it on again.
 */
#include "discovery/feeds/KWLLiveRecommendDesTableViewCell.h"

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "app/ui/KWLHotToast.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

KWLLiveRecommendDesTableViewCell::KWLLiveRecommendDesTableViewCell(const std::string& reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, reuseIdentifier) {
  setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  setClipsToBounds(true);
  const double width = ui::Screen::main().bounds().width();
  containerView_ = std::make_shared<ui::View>(ui::Rect{0, 0, width, 30});
  containerView_->setBackgroundColor(KWLConfig::defaultBackgroudColor());
  // The button spans y -2.5 to 27.5, so its centre lies at 12.5 instead of the container's 15.
  recommendBtn_ = std::make_shared<ui::Button>(ui::Rect{0, -2.5, width, 30});
  recommendBtn_->setTitle(KWLLocalizedString(" 返回热门总榜"));
  recommendBtn_->setImage(ui::Image::named("icon_backToHotLive"));
  recommendBtn_->setTitleColor(KWLConfig::defaultTintColor());
  recommendBtn_->setTitleColor(KWLConfig::defaultHighlightedColor(), ui::ControlStates::Highlighted);
  recommendBtn_->titleLabel().setFont(KWLConfig::baseRegularFontWithSize(13));
  // buttonAction_ is read at tap time, so an action set or replaced after construction takes
  // effect.
  recommendBtn_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) {
    if (buttonAction_) buttonAction_();
  });
  containerView_->addSubview(recommendBtn_);
  contentView().addSubview(containerView_);
}

void KWLLiveRecommendDesTableViewCell::showToastMessage(const std::string& message, bool show,
                                                       std::function<void()> completion) {
  if (!show || message.empty()) return;
  recommendBtn_->setUserInteractionEnabled(false);
  // The toast may finish after the cell is gone; the weak button skips the re-enabling then, while
  // the completion still runs.
  std::weak_ptr<ui::Button> button = recommendBtn_;
  KWLHotToast::shareInstance().showMessage(message, containerView_, 2, [button, completion] {
    if (auto b = button.lock()) b->setUserInteractionEnabled(true);
    if (completion) completion();
  });
}
