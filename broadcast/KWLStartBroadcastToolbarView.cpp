/*
 * Builds the controls shown before a broadcast and reports what the user picks. The controls are
 * made once in build(); setBroadcastType() then attaches those that suit the type, and the layout
 * pass places them. Button taps run through buttonClicked(), which toggles the button, shows a
 * short tip and passes tag and state to clickedResponse_. A segment change first has to pass the
 * camera and microphone check, then switches the type and calls segmentIndexChanged_.
 */
#include "broadcast/KWLStartBroadcastToolbarView.h"

#include <algorithm>

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "broadcast/KWLBroadcastPopTip.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/services/PermissionCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Window.h"
#include "settings/KWLAuthorizationView.h"

namespace {
// The step runs from one left edge to the next, leaving a gap of 30. Four options span 3 * 67.5 +
// 37.5 = 240, the width that setupSubviewsFrame() centres, so these values and that 240 must
// change together.
constexpr double kOptionWidth = 37.5;
constexpr double kOptionHeight = 29;
constexpr double kOptionStep = 67.5;

std::string localized(const char* text) { return KWLUtility::KWLLocalizedString(text); }
}  // namespace

// Title on the left, arrow on the right, without overlap: in a button 130 wide the title runs from
// 5 to 112 and the 18-wide image from 112 to 130.
ui::Rect KWLSBRightButton::titleRectForContentRect(const ui::Rect& contentRect) const {
  return {5, 0, contentRect.size.width - 23, contentRect.size.height};
}

ui::Rect KWLSBRightButton::imageRectForContentRect(const ui::Rect& contentRect) const {
  return {contentRect.size.width - 18, 0, 18, contentRect.size.height};
}

// Building is a separate step because it calls shared_from_this(), which needs the finished object
// to be owned already.
std::shared_ptr<KWLStartBroadcastToolbarView> KWLStartBroadcastToolbarView::make(const ui::Rect& frame) {
  auto view = std::make_shared<KWLStartBroadcastToolbarView>(frame);
  view->build();
  return view;
}

KWLStartBroadcastToolbarView::KWLStartBroadcastToolbarView(const ui::Rect& frame) : ui::View(frame) {}

void KWLStartBroadcastToolbarView::build() {
  const bool hans = KWLUtility::checkLanguageHans();
  // The view owns the buttons and the buttons own their actions, so a strong pointer in an action
  // would form a cycle and keep the view alive for good.
  std::weak_ptr<ui::View> weak = std::static_pointer_cast<ui::View>(shared_from_this());
  auto make = [weak](int tag, const char* normal, const char* selected) {
    auto button = std::make_shared<ui::Button>(ui::Rect{0, 0, kOptionWidth, kOptionHeight});
    button->setTag(tag);
    if (normal) button->setImage(ui::Image::named(normal), ui::ControlStates::Normal);
    if (selected) button->setImage(ui::Image::named(selected), ui::ControlStates::Selected);
    button->imageView().setContentMode(ui::ContentMode::Center);
    button->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control& sender) {
      auto self = std::static_pointer_cast<KWLStartBroadcastToolbarView>(weak.lock());
      if (self) self->buttonClicked(static_cast<ui::Button&>(sender));
    });
    return button;
  };
  changeCameraBtn_ = make(Camera, "btn-record-camera", nullptr);
  locationBtn_ = make(Location, "btn-record-geo-2_desel", "btn-record-geo-2");
  locationBtn_->setSelected(true);
  firstShareBtn_ = hans ? make(FirstShare, "btn-record-weixin_desel", "btn-record-weixin")
                        : make(FirstShare, "btn-record-facebook", "btn-record-facebook-selected");
  // Only the first share option starts selected; layoutSubviews() reports that choice to the
  // owner.
  firstShareBtn_->setSelected(true);
  secondShareBtn_ = hans ? make(SecondShare, "btn-record-weibo_desel", "btn-record-weibo")
                         : make(SecondShare, "btn-record-twitter", "btn-record-twitter-selected");
  startBtn_ = make(Start, nullptr, nullptr);
  startBtn_->setClipsToBounds(true);
  startBtn_->setBackgroundColor(KWLConfig::defaultTintColor());
  startBtn_->setTitleColor(ui::Color::whiteColor());

  // The width is provisional: setupSubviewsFrame() recomputes it from the title.
  rightBtn_ = std::make_shared<KWLSBRightButton>(ui::Rect{0, 0, 130, kOptionHeight});
  rightBtn_->setTag(Group);
  rightBtn_->setImage(ui::Image::named("icon-arrow copy"));
  rightBtn_->setTitle(localized("请选择直播群组"));
  rightBtn_->setTitleColor(ui::Color::whiteColor());
  rightBtn_->titleLabel().setFont(ui::Font::systemFont(12));
  rightBtn_->titleLabel().setNumberOfLines(0);
  rightBtn_->titleLabel().setTextAlignment(ui::TextAlignment::Center);
  rightBtn_->setBackgroundColor(ui::Color::fromHexOr("#9A9A9A", ui::Color::grayColor()).withAlpha(0.4));
  rightBtn_->layer().setCornerRadius(2);
  rightBtn_->setClipsToBounds(true);
  rightBtn_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control& sender) {
    auto self = std::static_pointer_cast<KWLStartBroadcastToolbarView>(weak.lock());
    if (self) self->buttonClicked(static_cast<ui::Button&>(sender));
  });

  // Keys are button tags written as text. buttonClicked() looks them up that way, and a tag
  // without an entry shows no tip.
  popBodyDict_ = {{"1", localized("后置摄像头")},
                  {"2", localized("地理位置")},
                  {"4", localized(hans ? "微信分享" : "facebook分享")},
                  {"8", localized(hans ? "微博分享" : "twitter分享")}};

  segmentControl_ = std::make_shared<ui::SegmentedControl>(
      std::vector<std::string>{localized("公开直播"), localized("群直播")});
  segmentControl_->setSelectedSegmentIndex(0);
  // The switch sits between the option row and the start button.
  segmentControl_->setFrame({(frame().size.width - 200) / 2, 38, 200, 32});
  ui::TextAttributes normal;
  normal.font = ui::Font::systemFont(15);
  normal.foregroundColor = ui::Color::fromHexOr("#BEBEBE", ui::Color::lightGrayColor());
  segmentControl_->setTitleTextAttributes(normal, ui::ControlStates::Normal);
  ui::TextAttributes selected = normal;
  selected.foregroundColor = ui::Color::whiteColor();
  segmentControl_->setTitleTextAttributes(selected, ui::ControlStates::Selected);
  segmentControl_->setTintColor(KWLConfig::defaultTintColor());
  segmentControl_->setBackgroundColor(ui::Color::blackColor().withAlpha(0.9));
  segmentControl_->addAction(ui::ControlEvent::ValueChanged, [weak](ui::Control& sender) {
    auto self = std::static_pointer_cast<KWLStartBroadcastToolbarView>(weak.lock());
    if (self) self->checkAuthorizationBroadcastStatus(static_cast<ui::SegmentedControl&>(sender).selectedSegmentIndex());
  });

  // Comes last because it attaches the controls created above.
  setBroadcastType(0);
}

void KWLStartBroadcastToolbarView::setBroadcastType(unsigned long type) {
  broadcastType_ = type;
  // Loops over a copy, since removing a child changes the list itself. Detached controls survive
  // through the members and keep their state until they are attached again.
  for (const auto& child : std::vector<std::shared_ptr<ui::View>>(subviews())) child->removeFromSuperview();
  addSubview(startBtn_);
  addSubview(segmentControl_);
  segmentControl_->setSelectedSegmentIndex(static_cast<long>(type));
  // Type 0 offers both share options and type 1 the group button instead; another value would
  // leave just the start button and the switch.
  if (type == 0) {
    for (const auto& b : {changeCameraBtn_, locationBtn_, firstShareBtn_, secondShareBtn_}) addSubview(b);
  } else if (type == 1) {
    addSubview(changeCameraBtn_);
    addSubview(locationBtn_);
    addSubview(rightBtn_);
  }
  setNeedsLayout();
}

void KWLStartBroadcastToolbarView::updateRightButtonTitle(const std::optional<std::string>& title) {
  rightBtn_->setTitle(title ? *title : localized("请选择直播群组"));
  // The button's width follows its title, so a new title needs a new layout.
  setNeedsLayout();
}

void KWLStartBroadcastToolbarView::updateStartButtonTitle(const std::string& title, bool enabled) {
  startBtn_->setTitle(title);
  startBtn_->setEnabled(enabled);
  auto button = startBtn_;
  ui::View::animate(0.1, [button, enabled] {
    button->setBackgroundColor(KWLConfig::defaultTintColor());
    button->setAlpha(enabled ? 1.0 : 0.6);
  });
}

void KWLStartBroadcastToolbarView::checkAuthorizationBroadcastStatus(long index) {
  // Camera and microphone are what a broadcast of either kind needs.
  const auto& center = *services::PermissionCenter::shared();
  const bool allowed = center.isGranted(services::PermissionKind::Camera) &&
                       center.isGranted(services::PermissionKind::Microphone);
  // By now the control already shows the tapped segment, so it has to be set again here. The type
  // stays as it was and the owner is not told.
  if (!allowed) {
    segmentControl_->setSelectedSegmentIndex(segmentControlLastIndex_);
    KWLAuthorizationView::showAuthorizationViewWithType(4, nullptr);
    return;
  }
  setBroadcastType(static_cast<unsigned long>(index));
  if (segmentIndexChanged_) segmentIndexChanged_(index);
}

void KWLStartBroadcastToolbarView::buttonClicked(ui::Button& button) {
  // While a tip is up, taps on all the buttons are dropped, including start and group.
  if (popVisible_) return;
  std::weak_ptr<ui::View> weak = std::static_pointer_cast<ui::View>(shared_from_this());
  const int tag = static_cast<int>(button.tag());
  // The two share options exclude each other. The one not tapped is cleared here and the tapped
  // one is toggled further down, so tapping the selected option leaves neither on. The owner hears
  // only about the tapped tag.
  if (tag == FirstShare) secondShareBtn_->setSelected(false);
  if (tag == SecondShare) firstShareBtn_->setSelected(false);
  // Permission matters only for switching location on; switching it off always goes through. On
  // refusal the button stays unselected and clickedResponse_ is not called.
  if (tag == Location && !button.isSelected() &&
      !services::PermissionCenter::shared()->isGranted(services::PermissionKind::Location)) {
    ui::AlertView::alert("", localized("点击【去设置】，找到【位置】，打开权限即可"), {}, localized("我知道了"), {})->show();
    segmentControl_->setSelectedSegmentIndex(0);
    return;
  }
  if (tag == Group) {
    // Blocks repeated taps for kGroupLockSeconds. The block holds the button itself, not the view,
    // so it is enabled again in any case.
    auto right = rightBtn_;
    right->setEnabled(false);
    foundation::afterSeconds(kGroupLockSeconds, [right] { right->setEnabled(true); });
    if (auto* window = ui::Application::shared().keyWindow()) window->endEditing(true);
  }
  button.setSelected(!button.isSelected());
  const std::string state = localized(button.isSelected() ? "已开启" : "已关闭");
  if (tag != Start) {
    // Set even for a tag without a caption, so every button but start pauses further taps for
    // kPopTipSeconds.
    popVisible_ = true;
    foundation::afterSeconds(kPopTipSeconds, [weak] {
      if (auto self = std::static_pointer_cast<KWLStartBroadcastToolbarView>(weak.lock())) self->popVisible_ = false;
    });
    const auto caption = popBodyDict_.find(std::to_string(tag));
    if (caption != popBodyDict_.end()) {
      // The text joins caption and new state: switching location off shows 地理位置-已关闭, each half
      // localized.
      popTip_ = kwl_showBroadcastPopTip(*this, button.frame(), caption->second + "-" + state, kPopTipSeconds, [weak] {
        if (auto self = std::static_pointer_cast<KWLStartBroadcastToolbarView>(weak.lock())) self->popTip_.reset();
      });
    }
  }
  // Called after the toggle, so the owner receives the new state.
  if (clickedResponse_) clickedResponse_(tag, button.isSelected());
}

void KWLStartBroadcastToolbarView::layoutSubviews() {
  ui::View::layoutSubviews();
  setupSubviewsFrame();
  // Reports the preselected share option once, on the first layout instead of in build(), since
  // the owner can set clickedResponse_ only after make() has returned. A handler set after that
  // first layout does not get this report.
  if (!callBlock_) {
    callBlock_ = true;
    if (clickedResponse_) clickedResponse_(FirstShare, true);
  }
}

void KWLStartBroadcastToolbarView::setupSubviewsFrame() {
  const double w = bounds().size.width;
  const double h = bounds().size.height;
  startBtn_->setFrame({20, h - 60, w - 40, 45});
  startBtn_->layer().setCornerRadius(4);
  std::vector<std::shared_ptr<ui::Button>> options = {changeCameraBtn_, locationBtn_};
  if (broadcastType_ == 0) {
    options.push_back(firstShareBtn_);
    options.push_back(secondShareBtn_);
  }
  for (std::size_t i = 0; i < options.size(); ++i) {
    // At a width of 320 the row starts at 40, so the options sit at 40, 107.5, 175 and 242.5. With
    // two options the starting point is the same, so camera and location do not move when the type
    // changes.
    options[i]->setFrame({(w - 240) / 2 + kOptionStep * static_cast<double>(i), 0, kOptionWidth, kOptionHeight});
  }
  if (broadcastType_ == 1) {
    ui::Label measure;
    measure.setFont(rightBtn_->titleLabel().font());
    measure.setNumberOfLines(0);
    measure.setText(rightBtn_->currentTitle());
    // The title may take up to 130 points. Of the 30 added, titleRectForContentRect() keeps 23 for
    // margin and arrow, leaving 7 to spare. A title 80 wide gives a button of 110, which at a view
    // width of 320 starts at 200 and ends 10 before the right edge.
    const double titleWidth = std::min(130.0, measure.sizeThatFits({130, kOptionHeight}).width);
    const double width = titleWidth + 30;
    rightBtn_->setFrame({w - 10 - width, 0, width, kOptionHeight});
  }
}
