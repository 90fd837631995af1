/*
 * Builds the start panel in code and turns its taps into type and selected-state pairs for one
 * handler. The factory creates the view and then runs build(), which makes the controls, binds
 * them to buttonTapped() and connects the keyboard. A tap first settles the selected states of the
 * buttons, then shows a tip where the option has one, and last goes through report(), so the
 * handler sees the state after the change. popTip_ is both the tip on screen and the lock that
 * holds back option taps.
 */
#include "broadcast/KWLStartBroadcastView.h"

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "app/ui/KWLKeyboardMan.h"
#include "broadcast/KWLBroadcastPopTip.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/PermissionCenter.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"

namespace {
constexpr const char* kBroadcastTitleKey = "kBroadcastTitleKey";
constexpr double kOptionSize = 44;
constexpr double kOptionSpacing = 66;

std::string localized(const char* text) { return KWLUtility::KWLLocalizedString(text); }

std::shared_ptr<ui::Button> optionButton(const char* normal, const char* selected) {
  auto button = std::make_shared<ui::Button>(ui::Rect{0, 0, kOptionSize, kOptionSize});
  button->setImage(ui::Image::named(normal), ui::ControlStates::Normal);
  if (selected) button->setImage(ui::Image::named(selected), ui::ControlStates::Selected);
  button->imageView().setContentMode(ui::ContentMode::Center);
  return button;
}

std::shared_ptr<ui::Label> caption(const std::string& text) {
  auto label = std::make_shared<ui::Label>(ui::Rect{0, 0, kOptionSpacing, 16});
  label->setText(text);
  label->setFont(KWLConfig::baseRegularFontWithSize(12));
  label->setTextColor(ui::Color::whiteColor());
  label->setTextAlignment(ui::TextAlignment::Center);
  return label;
}
}  // namespace

// build() needs shared_from_this(), which works only once a shared_ptr owns the view, so it runs
// here and not in the constructor. A view made with the constructor alone has null control
// pointers, and accessors such as textField() would dereference them.
std::shared_ptr<KWLStartBroadcastView> KWLStartBroadcastView::startBroadcastView(const ui::Rect& frame) {
  auto view = std::make_shared<KWLStartBroadcastView>(frame);
  view->build();
  return view;
}

KWLStartBroadcastView::KWLStartBroadcastView(const ui::Rect& frame) : ui::View(frame) {}

// Defined here because the header only forward-declares KWLKeyboardMan, and unique_ptr needs the
// complete type to delete it.
KWLStartBroadcastView::~KWLStartBroadcastView() = default;

void KWLStartBroadcastView::setupKeyboardMan() {
  keyboardMan_ = std::make_unique<KWLKeyboardMan>();
  // The view owns keyboardMan_, which keeps these closures; a strong reference in them would form
  // a cycle and the view would not be freed.
  std::weak_ptr<ui::View> weak = std::static_pointer_cast<ui::View>(shared_from_this());
  keyboardMan_->setAnimateWhenKeyboardAppear([weak](double height, double) {
    if (auto self = std::static_pointer_cast<KWLStartBroadcastView>(weak.lock())) self->placeForKeyboard(height);
  });
  keyboardMan_->setAnimateWhenKeyboardDisappear([weak](double) {
    if (auto self = std::static_pointer_cast<KWLStartBroadcastView>(weak.lock())) self->placeForKeyboard(0);
  });
}

void KWLStartBroadcastView::showPlaceholder(const std::string& text) {
  ui::TextAttributes look;
  look.font = KWLConfig::baseLightFontWithSize(20);
  look.foregroundColor = ui::Color::whiteColor().withAlpha(0.6);
  textField_->setAttributedPlaceholder(ui::AttributedString(text, look));
}

void KWLStartBroadcastView::placeForKeyboard(double keyboardHeight) {
  const double h = bounds().size.height;
  // With h = 667 and a keyboard of 258 the lift is 253: the option row goes to y = 224 and the
  // start button to 314. Its lower edge at 358 is then 51 above the keyboard's top at 409, against
  // 56 above the panel's bottom at rest.
  const double lift = keyboardHeight > 0 ? keyboardHeight - 5 : 0;
  buttonContainer_->setFrame({0, h - 190 - lift, bounds().size.width, buttonContainer_->frame().size.height});
  startButton_->setFrame({30, h - 100 - lift, bounds().size.width - 60, 44});
  const bool small = h < 560;
  ui::Rect field = textField_->frame();
  // At h = 480 the field moves from 120 to 60, at h = 667 from 190 to 120. The resting values must
  // match the ones build() uses, or the field would jump after the first time the keyboard hides.
  field.origin.y = keyboardHeight > 0 ? (small ? 60 : 120) : (small ? 120 : 190);
  textField_->setFrame(field);
  showPlaceholder(keyboardHeight > 0 ? std::string() : localized("你要直播什么？"));
  setNeedsLayout();
}

void KWLStartBroadcastView::build() {
  const double w = frame().size.width;
  const double h = frame().size.height;
  const bool hans = KWLUtility::checkLanguageHans();
  setBackgroundColor(ui::Color::clearColor());

  // A tap on the panel's background ends editing.
  backgroundButton_ = std::make_shared<ui::Button>(ui::Rect{0, 0, w, h});
  backgroundButton_->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
  backgroundButton_->setAccessibilityIdentifier("broadcast.background");
  {
    std::weak_ptr<ui::View> weak = std::static_pointer_cast<ui::View>(shared_from_this());
    backgroundButton_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
      if (auto self = std::static_pointer_cast<KWLStartBroadcastView>(weak.lock())) self->textField_->resignFirstResponder();
    });
  }
  // Added first so that it lies beneath the controls; added last it would cover them and take
  // their taps.
  addSubview(backgroundButton_);

  textField_ = std::make_shared<ui::TextField>(ui::Rect{30, h < 560 ? 120.0 : 190.0, w - 60, 44});
  showPlaceholder(localized("你要直播什么？"));
  textField_->setFont(KWLConfig::baseBoldFontWithSize(20));
  textField_->setTintColor(KWLConfig::defaultTintColor());
  textField_->setTextAlignment(ui::TextAlignment::Left);
  textField_->setTextColor(ui::Color::whiteColor());
  // A stored title fills the field; without one the text is empty. This view only reads the key.
  textField_->setText(foundation::UserDefaults::standard().string(kBroadcastTitleKey).value_or(""));
  textField_->setAccessibilityIdentifier("broadcast.title");
  addSubview(textField_);

  // The option row with its captions, above the start button.
  buttonContainer_ = std::make_shared<ui::View>(ui::Rect{0, h - 190, w, kOptionSize + 22});
  addSubview(buttonContainer_);
  cameraButton_ = optionButton("btn-record-camera", nullptr);
  locationButton_ = optionButton("btn-record-geo-2_desel", "btn-record-geo-2");
  firstShareButton_ = hans ? optionButton("b_share_wechat", "b_share_wechat_selected")
                           : optionButton("btn-record-facebook", "btn-record-facebook-selected");
  secondShareButton_ = hans ? optionButton("b_share_sina", "b_share_sina_selected")
                            : optionButton("btn-record-twitter", "btn-record-twitter-selected");
  goProButton_ = optionButton("btn-record-gopro", "btn-record-gopro-selected");
  helpButton_ = std::make_shared<ui::Button>(ui::Rect{0, 0, 22, 22});
  helpButton_->setImage(ui::Image::named("btn-record-gopro-help"));
  helpButton_->setHidden(true);
  firstShareLabel_ = caption(localized(hans ? "微信" : "Facebook"));
  secondShareLabel_ = caption(localized(hans ? "微博" : "Twitter"));
  const std::pair<std::shared_ptr<ui::Button>, std::shared_ptr<ui::Label>> options[] = {
      {cameraButton_, caption(localized("摄像头"))},
      {locationButton_, caption(localized("定位"))},
      {firstShareButton_, firstShareLabel_},
      {secondShareButton_, secondShareLabel_},
      {goProButton_, caption(localized("Gopro"))},
  };
  // Centres five columns of 66. For w = 375 left is 22.5, so the first 44-point button starts at
  // 33.5 and the second at 88.5. A sixth option would need the 5 here changed as well.
  const double left = (w - kOptionSpacing * 5) / 2;
  for (std::size_t i = 0; i < std::size(options); ++i) {
    const double x = left + kOptionSpacing * static_cast<double>(i);
    options[i].first->setFrame({x + (kOptionSpacing - kOptionSize) / 2, 0, kOptionSize, kOptionSize});
    options[i].second->setFrame({x, kOptionSize + 4, kOptionSpacing, 16});
    buttonContainer_->addSubview(options[i].first);
    buttonContainer_->addSubview(options[i].second);
  }
  helpButton_->setFrame({goProButton_->frame().maxX() - 8, -8, 22, 22});
  buttonContainer_->addSubview(helpButton_);
  locationButton_->setSelected(true);  // the options screen starts with its location switch on
  firstShareButton_->setSelected(true);

  startButton_ = std::make_shared<ui::Button>(ui::Rect{30, h - 100, w - 60, 44});
  startButton_->layer().setCornerRadius(22);
  startButton_->setBackgroundColor(KWLConfig::defaultTintColor());
  startButton_->setTitleColor(ui::Color::whiteColor());
  startButton_->setAccessibilityIdentifier("broadcast.start");
  updateStartButtonTitle(localized("正在初始化"), false);
  addSubview(startButton_);

  closeButton_ = std::make_shared<ui::Button>(ui::Rect{w - 54, 24, 40, 40});
  closeButton_->setImage(ui::Image::named("btn-close"));
  closeButton_->setAccessibilityIdentifier("broadcast.close");
  addSubview(closeButton_);

  spinner_ = std::make_shared<ui::ActivityIndicator>(ui::ActivityIndicatorStyle::White);
  spinner_->setCenter(closeButton_->center());
  addSubview(spinner_);

  // The bare this is used only while build() runs; the stored action gets a weak reference and the
  // type by value. The tag is set too, because showPopTip() uses it to recognise the camera
  // button.
  auto bind = [this](const std::shared_ptr<ui::Button>& button, int type) {
    button->setTag(type);
    std::weak_ptr<ui::View> weak = std::static_pointer_cast<ui::View>(shared_from_this());
    button->addAction(ui::ControlEvent::TouchUpInside, [weak, type](ui::Control& sender) {
      auto self = std::static_pointer_cast<KWLStartBroadcastView>(weak.lock());
      if (self) self->buttonTapped(static_cast<ui::Button&>(sender), type);
    });
  };
  bind(cameraButton_, Camera);
  bind(locationButton_, Location);
  bind(firstShareButton_, FirstShare);
  bind(secondShareButton_, SecondShare);
  bind(goProButton_, GoPro);
  bind(helpButton_, GoProHelp);
  bind(startButton_, Start);
  bind(closeButton_, Close);
  setupKeyboardMan();
}

void KWLStartBroadcastView::report(int type, bool selected) {
  if (handler_) handler_(type, selected);
}

// Three cases end without a report: an option tapped while a tip shows, location without its
// permission, and GoPro while it is ignored. Start, close and help take the default branch and are
// reported with their selected state unchanged.
void KWLStartBroadcastView::buttonTapped(ui::Button& button, int type) {
  const bool option = type == Camera || type == Location || type == FirstShare || type == SecondShare || type == GoPro;
  if (option && popTip_) return;  // the previous change's tip is still showing
  const bool hans = KWLUtility::checkLanguageHans();
  switch (type) {
    case Camera:
      button.setSelected(!button.isSelected());
      showPopTip(localized(button.isSelected() ? "后置摄像头" : "前置摄像头"), button);
      break;
    case Location:
      if (!services::PermissionCenter::shared()->isGranted(services::PermissionKind::Location)) {
        ui::AlertView::alert("", localized("点击【去设置】，找到【位置】，打开权限即可"), {}, localized("我知道了"), {})->show();
        return;
      }
      button.setSelected(!button.isSelected());
      showPopTip(localized("地理位置"), button);
      break;
    case FirstShare:
      // Clearing the other target first keeps at most one share selected through taps. From the
      // initial state a tap on the second share turns the first off and reports (3, true); another
      // tap leaves both off and reports (3, false). The first share's switch-off gets no report of
      // its own, so the handler has to infer it.
      secondShareButton_->setSelected(false);
      button.setSelected(!button.isSelected());
      showPopTip(localized(hans ? "微信分享" : "facebook分享"), button);
      break;
    case SecondShare:
      firstShareButton_->setSelected(false);
      button.setSelected(!button.isSelected());
      showPopTip(localized(hans ? "微博分享" : "twitter分享"), button);
      break;
    case GoPro:
      button.setSelected(!button.isSelected());
      // While GoPro is ignored the button still toggles, but only to show or hide the help button,
      // and the handler hears nothing. enableGoPro() changes just the flag, so a help button
      // already showing stays until the next GoPro tap.
      if (goProIgnored_) {
        helpButton_->setHidden(!button.isSelected());
        return;
      }
      helpButton_->setHidden(true);
      break;
    default:
      break;
  }
  report(type, button.isSelected());
}

void KWLStartBroadcastView::showPopTip(const std::string& caption, ui::Button& button) {
  // For the camera, selected chooses between the two cameras and does not mean on or off, so its
  // tip reads as switched on in both states.
  const bool on = button.tag() == Camera || button.isSelected();
  std::weak_ptr<ui::View> weak = std::static_pointer_cast<ui::View>(shared_from_this());
  // The end callback must know its own label, which exists only after the call returns, so the
  // holder is filled in afterwards. Comparing the two keeps the end of an earlier tip from
  // clearing a newer one and lifting the tap lock too soon. The holder is weak so that the
  // callback does not keep the label alive.
  auto holder = std::make_shared<std::weak_ptr<ui::Label>>();
  popTip_ = kwl_showBroadcastPopTip(*buttonContainer_, button.frame(), caption + "-" + localized(on ? "已开启" : "已关闭"),
                                    kPopTipSeconds, [weak, holder] {
                                      auto self = std::static_pointer_cast<KWLStartBroadcastView>(weak.lock());
                                      if (self && self->popTip_ == holder->lock()) self->popTip_.reset();
                                    });
  *holder = popTip_;
}

void KWLStartBroadcastView::updateStartButtonTitle(const std::string& title, bool enabled) {
  // The title and the enabled state change at once, so a tap can never slip in while the
  // colour fades; the look follows in 0.1 s.
  startButton_->setTitle(title);
  startButton_->setEnabled(enabled);
  // The closure holds the button itself, so the fade does not depend on this view staying alive.
  auto button = startButton_;
  ui::View::animate(0.1, [button, enabled] {
    button->setBackgroundColor(KWLConfig::defaultTintColor());
    button->setAlpha(enabled ? 1.0 : 0.6);
  });
}

void KWLStartBroadcastView::updateGoProLiveState(bool living) { goProButton_->setSelected(living); }

// Sets the state from outside, with no tip and no report; the next tap flips whatever was set
// here.
void KWLStartBroadcastView::frontCameraUIStateSelected(bool selected) { cameraButton_->setSelected(selected); }

// The spinner shares the close button's centre, so the button is made invisible and disabled while
// it turns. Pair this with endProcessing(), otherwise the panel's close button stays out of reach.
void KWLStartBroadcastView::beginProcessing() {
  closeButton_->setEnabled(false);
  closeButton_->setAlpha(0);
  spinner_->startAnimating();
}

void KWLStartBroadcastView::endProcessing() {
  closeButton_->setEnabled(true);
  closeButton_->setAlpha(1);
  spinner_->stopAnimating();
}
