/*
 * One index ties the bar together: a button's row in the picture table, its slot in `buttons_`,
 * its tag and its column are the same number. The constructor only makes and adds the buttons;
 * their actions are connected in a second step, once the bar has a shared owner. Layout works from
 * the current bounds.
 */
#include "broadcast/KWLBroadcastBottomView.h"

#include <algorithm>

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"

namespace {
// Normal and selected pictures, in tag order.
constexpr const char* kImages[6][2] = {
    {"icon-microphone", "icon-microphone-mute"}, {"live_info", "live_info"},
    {"b_camera_rotation", "b_camera_rotation"},  {"vote_start", "vote_start"},
    {"b_share", "b_share"},                      {"custom_gift_icon", "custom_gift_icon"},
};
constexpr double kButtonSide = 44;
}  // namespace

std::shared_ptr<KWLBroadcastBottomView> KWLBroadcastBottomView::bottomView() {
  std::shared_ptr<KWLBroadcastBottomView> bar(new KWLBroadcastBottomView());
  // Must follow the construction: the weak pointer taken there needs the shared_ptr that now owns
  // the bar.
  bar->awakeFromNib();
  return bar;
}

KWLBroadcastBottomView::KWLBroadcastBottomView() : ui::View(ui::Rect{0, 0, 375, kHeight}) {
  setBackgroundColor(ui::Color::rgba(0, 0, 0, 0.55));
  for (std::size_t i = 0; i < 6; ++i) {
    auto button = std::make_shared<ui::Button>(ui::Rect{0, 0, kButtonSide, kButtonSide});
    button->setImage(ui::Image::named(kImages[i][0]), ui::ControlStates::Normal);
    button->setImage(ui::Image::named(kImages[i][1]), ui::ControlStates::Selected);
    buttons_[i] = button;
    addSubview(button);
  }
}

void KWLBroadcastBottomView::awakeFromNib() {
  std::weak_ptr<KWLBroadcastBottomView> weak = weakAs<KWLBroadcastBottomView>();
  for (std::size_t i = 0; i < 6; ++i) {
    buttons_[i]->setTag(static_cast<long>(i));
    buttons_[i]->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control& sender) {
      auto self = weak.lock();
      auto* button = dynamic_cast<ui::Button*>(&sender);
      if (self && button) self->buttonAction(*button);
    });
  }
}

void KWLBroadcastBottomView::buttonAction(ui::Button& button) {
  // Flipped before the handler runs, so a handler that reads the button sees the new state.
  button.setSelected(!button.isSelected());
  if (responseClicked_) responseClicked_(button.tag());
}

void KWLBroadcastBottomView::layoutSubviews() {
  // Six equal columns, each button centred in its own.
  const double column = bounds().width() / 6;
  // At 375 x 50 a column is 62.5 wide, the side stays 44 and button 0 sits at x 9.25, y 3. At a
  // width of 240 the side shrinks to the column's 40.
  const double side = std::min(kButtonSide, std::min(column, bounds().height()));
  for (std::size_t i = 0; i < 6; ++i) {
    buttons_[i]->setFrame(
        {column * static_cast<double>(i) + (column - side) / 2, (bounds().height() - side) / 2, side, side});
  }
}
