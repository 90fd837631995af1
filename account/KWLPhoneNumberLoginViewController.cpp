/*
 * Drives phone-number entry, SMS code request and confirmation for two modes chosen by type_:
 * signing in, or binding a number to the current account. viewDidLoad builds the bar items and
 * then the rows, after which text edits and taps run through small handlers that recompute button
 * states. Sending a code records the calling code and number it went to, and confirming hands that
 * pair with the typed code to login or bind. The flags isSending_ and confirming_ keep the two
 * buttons consistent with the countdown and the request under way. Both reply paths go through
 * finishRequest, and a binding ends in closed, which reports the result. Callbacks hold the screen
 * weakly, so a late reply or timer tick finds nothing to do once the screen is gone.
 */
#include "account/KWLPhoneNumberLoginViewController.h"

#include "platform/foundation/Json.h"

#include <cstdio>

#include "account/KWLLoginViewController.h"
#include "account/KWLOptimizeUserViewController.h"
#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "app/ui/UIImage+KWLAddition.h"
#include "models/account/KWLPhoneNumber.h"
#include "models/app/KWLUser.h"
#include "models/settings/KWLSettings.h"
#include "network/KWLNetworkingManager+Session.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpError.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TopBarMessage.h"

namespace {
constexpr const char* kLog = "KWLPhoneNumberLoginViewController";
// Used by showRedMessage; bind shows its failures with the default banner colours instead.
const ui::Color kErrorBackground = ui::Color::rgb255(236, 77, 73);

foundation::UserDefaults& defaults() { return foundation::UserDefaults::standard(); }

// Blocks touches but leaves the control's enabled state alone, unlike setEnabledLook. The send
// button uses this one, because its sending state turns touches off separately, without dimming,
// while the spinner shows.
void setUsable(ui::Button& button, bool usable) {
  button.setUserInteractionEnabled(usable);
  button.setAlpha(usable ? 1 : 0.6);
}

// The confirm button's variant: it changes the real enabled state, so callers that look at whether
// the button is enabled see the same answer as the person does.
void setEnabledLook(ui::Button& button, bool enabled) {
  button.setEnabled(enabled);
  button.setAlpha(enabled ? 1 : 0.6);
}

std::shared_ptr<ui::Label> label(ui::Rect frame, const std::string& text, double size = 14) {
  auto l = std::make_shared<ui::Label>(frame);
  l->setFont(KWLConfig::baseRegularFontWithSize(size));
  l->setTextColor(KWLConfig::liveTitleColor());
  l->setText(text);
  return l;
}

// Both inputs, the number and the SMS code, come from here and so share the phone pad; the tag
// tells them apart.
std::shared_ptr<ui::TextField> field(ui::Rect frame, const std::string& placeholder, int tag) {
  auto f = std::make_shared<ui::TextField>(frame);
  f->setFont(KWLConfig::baseRegularFontWithSize(14));
  f->setTextColor(KWLConfig::liveTitleColor());
  f->setTintColor(KWLConfig::liveTitleColor());
  f->setPlaceholder(placeholder);
  f->setKeyboardType(ui::KeyboardType::PhonePad);
  f->setKeyboardAppearance(ui::KeyboardAppearance::Dark);
  f->setTag(tag);
  return f;
}

// Rows are 54 high and stacked without gaps, so the next one starts at y + 54: 20, 74, 128.
std::shared_ptr<ui::View> whiteRow(double y, double width) {
  auto row = std::make_shared<ui::View>(ui::Rect{0, y, width, 54});
  row->setBackgroundColor(ui::Color::whiteColor());
  return row;
}

// The line occupies the half point just above y, inset 10 on the left and 5 on the right. With y =
// 74 and a width of 375 it covers 73.5 to 74 vertically and 10 to 370 horizontally.
std::shared_ptr<ui::View> divider(double y, double width) {
  auto line = std::make_shared<ui::View>(ui::Rect{10, y - 0.5, width - 15, 0.5});
  line->setBackgroundColor(KWLConfig::divideLineColor());
  return line;
}
}  // namespace

KWLPhoneNumberLoginViewController::KWLPhoneNumberLoginViewController() = default;

// Stops the repeating timer with the screen instead of leaving it to notice at its next tick that
// its weak reference is empty.
KWLPhoneNumberLoginViewController::~KWLPhoneNumberLoginViewController() {
  if (countdown_) countdown_->invalidate();
}

// Typed shared handle to this object. Callbacks keep a weak copy of it, while the closing methods
// hold it strongly until they have finished.
std::shared_ptr<KWLPhoneNumberLoginViewController> KWLPhoneNumberLoginViewController::self() {
  return sharedAs<KWLPhoneNumberLoginViewController>();
}

// Reflects the current choice in the picker row, which can differ from callingCode_ once a code
// has been sent.
foundation::Value KWLPhoneNumberLoginViewController::countryCode() const {
  return foundation::Value{{"country", country_}, {"code", code_}};
}

void KWLPhoneNumberLoginViewController::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  setupNavigationItems();
  // The title lookup above settled the app language.
  const auto language = defaults().string(KWLLanguageSettingsKey);
  // With no stored language, or one other than these two, the last branch applies and the code is
  // 1. The trailing space in that country name is part of the key that showCountryCode looks up,
  // so trimming it changes the lookup.
  if (language == "zh-Hans") country_ = "中国", code_ = "86";
  else if (language == "zh-Hant") country_ = "台灣", code_ = "886";
  else country_ = "United States ", code_ = "1";
  buildViews();
  // Fills the labels that buildViews creates, so it has to come after it.
  showCountryCode();
}

void KWLPhoneNumberLoginViewController::setupNavigationItems() {
  // The bar items belong to this controller, so a strong capture in their handlers would form a
  // cycle and keep the screen alive.
  std::weak_ptr<KWLPhoneNumberLoginViewController> weak = self();
  auto closeItem = [&](bool dismissing) {
    return ui::BarButtonItem::withImage(ui::Image::named("btn-close"), [weak, dismissing](ui::BarButtonItem&) {
      auto s = weak.lock();
      if (!s) return;
      if (dismissing) s->dismiss();
      else s->backAction();
    });
  };
  // Sign-in always gets a close button, which goes through backAction. The other types get one
  // only when showCloseButton_ is set, and it goes through dismiss, so that closed reports the
  // result. A type that is neither sign-in nor bind gets no title here. Type and flag are read
  // once, during viewDidLoad, so they must be set before the view loads.
  if (type_ == kTypeLogin) {
    setTitle(KWLLocalizedString("使用手机号登录"));
    navigationItem().setRightBarButtonItem(closeItem(false));
  } else if (type_ == kTypeBind) {
    setTitle(KWLLocalizedString("绑定手机号"));
    if (showCloseButton_) navigationItem().setRightBarButtonItem(closeItem(true));
  } else if (showCloseButton_) {
    navigationItem().setRightBarButtonItem(closeItem(true));
  }
}

void KWLPhoneNumberLoginViewController::buildViews() {
  const auto screen = ui::Screen::main().bounds();
  const double W = screen.width();
  const bool english = KWLUtility::checkLanguageEN();
  std::weak_ptr<KWLPhoneNumberLoginViewController> weak = self();

  view()->setBackgroundColor(KWLConfig::defaultBackgroudColor());
  defaultBackgroundView_ = std::make_shared<ui::View>(view()->bounds());
  defaultBackgroundView_->setBackgroundColor(ui::Color::patternImage(ui::Image::named("bg-pattern")));
  view()->addSubview(defaultBackgroundView_);

  containerView_ = std::make_shared<ui::ScrollView>(ui::Rect{0, 64, W, screen.height()});
  // The content is made taller than the view so that the form can be scrolled.
  containerView_->setContentSize({W, view()->bounds().height() + 100});
  view()->addSubview(containerView_);

  // Row 1: the country, opening the picker.
  countryCodeContainer_ = whiteRow(20, W);
  countryCodeButton_ = std::make_shared<ui::Button>(ui::Rect{0, 0, W, 54});
  countryCodeButton_->setBackgroundImage(kwl_createImageWithColor(KWLConfig::defaultCellHighlightedColor()),
                                         ui::ControlStates::Highlighted);
  countryCodeButton_->addSubview(label({15, 0, 90, 54}, KWLLocalizedString("手机归属地")));
  // The label ends at W - 40, ten points short of the arrow at W - 30; on a width of 375 that is
  // 335 and 345.
  countryLabel_ = label({115, 17, W - 155, 20}, "");
  countryLabel_->setTextAlignment(ui::TextAlignment::Right);
  countryCodeButton_->addSubview(countryLabel_);
  auto arrow = std::make_shared<ui::ImageView>(ui::Rect{W - 30, 21, 9, 12});
  arrow->setImage(ui::Image::named("icon-arrow"));
  countryCodeButton_->addSubview(arrow);
  countryCodeButton_->setAccessibilityIdentifier("phone.country");
  countryCodeButton_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto s = weak.lock()) s->countryCodeButtonAction();
  });
  countryCodeContainer_->addSubview(countryCodeButton_);
  containerView_->addSubview(countryCodeContainer_);

  // Row 2: the calling code, the phone number and the send-code button.
  phoneNumberContainer_ = whiteRow(74, W);
  countryCodeLabel_ = label({15, 17, 90, 20}, "");
  phoneNumberContainer_->addSubview(countryCodeLabel_);
  phoneNumberTextField_ = field({70, 0, W - 190, 54}, KWLLocalizedString("请填写手机号码"), kPhoneNumberFieldTag);
  phoneNumberTextField_->setAccessibilityIdentifier("phone.number");
  phoneNumberTextField_->addTextChangeObserver([weak](const std::string&) {
    if (auto s = weak.lock()) s->phoneNumberChanged();
  });
  phoneNumberContainer_->addSubview(phoneNumberTextField_);
  // The English button is wider, yet both variants end at W - 20. The phone field ends at W - 120,
  // which leaves ten points before the wider button.
  sendCodeButton_ = std::make_shared<ui::Button>(english ? ui::Rect{W - 110, 12, 90, 30} : ui::Rect{W - 90, 12, 70, 30});
  sendCodeButton_->titleLabel().setFont(KWLConfig::baseRegularFontWithSize(10));
  sendCodeButton_->layer().setCornerRadius(3);
  sendCodeButton_->setBackgroundColor(KWLConfig::defaultTintColor());
  sendCodeButton_->setTitle(KWLLocalizedString("发验证码"));
  sendCodeButton_->setAccessibilityIdentifier("phone.sendCode");
  // The number field starts empty; phoneNumberChanged turns the button on with the first digit.
  setUsable(*sendCodeButton_, false);
  codeActivity_ = std::make_shared<ui::ActivityIndicator>(ui::ActivityIndicatorStyle::White);
  // Centred for each button width: 35 + 10 is half of 90, and 25 + 10 is half of 70. Change these
  // frames together with the button's.
  codeActivity_->setFrame(english ? ui::Rect{35, 5, 20, 20} : ui::Rect{25, 5, 20, 20});
  sendCodeButton_->addSubview(codeActivity_);
  sendCodeButton_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto s = weak.lock()) s->sendVerificationCodeAction();
  });
  phoneNumberContainer_->addSubview(sendCodeButton_);
  containerView_->addSubview(phoneNumberContainer_);
  // Added after both rows because the line lies on the last half point of the row above and would
  // otherwise be covered by its white background.
  containerView_->addSubview(divider(74, W));

  // Row 3: the SMS code and its error.
  codeContainerView_ = whiteRow(128, W);
  verificationLabel_ = label({15, 17, 60, 20}, KWLLocalizedString("验证码"));
  codeContainerView_->addSubview(verificationLabel_);
  verificationCodeTextField_ = field({70, 0, W - 150, 54}, KWLLocalizedString("请填写短信验证码"), kVerificationCodeFieldTag);
  verificationCodeTextField_->setAccessibilityIdentifier("phone.code");
  verificationCodeTextField_->addTextChangeObserver([weak](const std::string&) {
    if (auto s = weak.lock()) s->verificationCodeChanged();
  });
  codeContainerView_->addSubview(verificationCodeTextField_);
  verificationErrorLabel_ = label({W - 150, 12, 130, 30}, KWLLocalizedString("不匹配，请重新验证"), 12);
  verificationErrorLabel_->setTextColor(KWLConfig::defaultRedColor());
  verificationErrorLabel_->setNumberOfLines(english ? 2 : 1);
  if (!english) verificationErrorLabel_->setTextAlignment(ui::TextAlignment::Right);
  // Stays hidden until the server refuses a sign-in; the next edit of the code or the next confirm
  // hides it again.
  verificationErrorLabel_->setHidden(true);
  codeContainerView_->addSubview(verificationErrorLabel_);
  containerView_->addSubview(codeContainerView_);
  containerView_->addSubview(divider(128, W));

  confirmButton_ = std::make_shared<ui::Button>(ui::Rect{30, 128 + 54 + 20, W - 60, 45});
  confirmButton_->setTitleColor(ui::Color::whiteColor());
  confirmButton_->titleLabel().setFont(KWLConfig::baseRegularFontWithSize(16));
  confirmButton_->setBackgroundColor(KWLConfig::defaultTintColor());
  confirmButton_->layer().setCornerRadius(3);
  // finishRequest restores the same pair of titles, so a change here belongs there too.
  confirmButton_->setTitle(KWLLocalizedString(isLogin() ? "立即登录" : "绑定"));
  confirmButton_->setAccessibilityIdentifier("phone.confirm");
  setEnabledLook(*confirmButton_, false);
  confirmActivity_ = std::make_shared<ui::ActivityIndicator>(ui::ActivityIndicatorStyle::White);
  confirmActivity_->setFrame({20, 5, 30, 30});
  confirmButton_->addSubview(confirmActivity_);
  confirmButton_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto s = weak.lock()) s->confirmButtonAction();
  });
  containerView_->addSubview(confirmButton_);
}

void KWLPhoneNumberLoginViewController::showCountryCode() {
  // Both values pass through the localisation lookup, the calling code included; country_ itself
  // keeps the unlocalised key.
  countryLabel_->setText(KWLLocalizedString(country_));
  countryCodeLabel_->setText("+ " + KWLLocalizedString(code_));
}

void KWLPhoneNumberLoginViewController::viewDidAppear(bool animated) {
  KWLBaseViewController::viewDidAppear(animated);
  phoneNumberTextField_->becomeFirstResponder();
}

void KWLPhoneNumberLoginViewController::willMoveToParentViewController(ui::ViewController* parent) {
  KWLBaseViewController::willMoveToParentViewController(parent);
  // A null parent means the screen is being removed, so the keyboard goes with it. The
  // isViewLoaded check avoids touching a view that was not built.
  if (!parent && isViewLoaded()) view()->endEditing(true);
}

void KWLPhoneNumberLoginViewController::touchesBegan(const ui::TouchSet&) {
  if (isViewLoaded()) view()->endEditing(true);
}

// Emptiness is judged from the text after the edit: deleting the first of two digits
// leaves a number to send.
void KWLPhoneNumberLoginViewController::phoneNumberChanged() {
  const bool filled = !phoneNumberTextField_->text().empty();
  if (!filled) setUsable(*sendCodeButton_, false);
  else if (!isSending_) setUsable(*sendCodeButton_, true);
  updateConfirmButton();
}

void KWLPhoneNumberLoginViewController::verificationCodeChanged() {
  // The mismatch message refers to the code that was refused, so it goes as soon as that code is
  // edited.
  verificationErrorLabel_->setHidden(true);
  updateConfirmButton();
}

// Recomputed from scratch on each call, so callers change the state first and then call this. Both
// fields need text and no request may be running; the format of the number and code is not checked
// here.
void KWLPhoneNumberLoginViewController::updateConfirmButton() {
  setEnabledLook(*confirmButton_, !confirming_ && !phoneNumberTextField_->text().empty() &&
                                      !verificationCodeTextField_->text().empty());
}

// Called by the country picker. A record that is not an object leaves the choice as it was, while
// a missing or unreadable field becomes an empty string. A pair already recorded by
// sendVerificationCodeAction is not altered.
void KWLPhoneNumberLoginViewController::didSelectRowWithCountryCode(const foundation::Value& record) {
  if (!record.is_object()) return;
  country_ = foundation::textAt(record, "country").value_or("");
  code_ = foundation::textAt(record, "code").value_or("");
  showCountryCode();
}

void KWLPhoneNumberLoginViewController::countryCodeButtonAction() {
  auto* nav = navigationController();
  if (!nav) return;
  auto picker = std::make_shared<KWLCountryCodeViewController>();
  // The picker gets a weak delegate, so it does not keep this screen alive; the choice comes back
  // through didSelectRowWithCountryCode.
  picker->setSelectCodeDelegate(weakAs<KWLSelectCodeDelegate>());
  navigationItem().setBackBarButtonItem(
      ui::BarButtonItem::withTitle(KWLLocalizedString("Brimcast"), ui::BarButtonItemStyle::Done));
  nav->pushViewController(picker, true);
}

void KWLPhoneNumberLoginViewController::showRedMessage(const std::string& text) {
  ui::TopBarMessageOptions options;
  options.durationSeconds = 2;
  options.backgroundColor = kErrorBackground;
  ui::TopBarMessage::show(*view(), text, options);
}

void KWLPhoneNumberLoginViewController::sendVerificationCodeAction() {
  // Touches go off before the request starts, so a second tap cannot send a second code. The title
  // is emptied because the spinner sits in its place.
  sendCodeButton_->setUserInteractionEnabled(false);
  sendCodeButton_->setTitle("");
  codeActivity_->startAnimating();
  verificationCodeTextField_->becomeFirstResponder();

  foundation::Value params = foundation::Value::object();
  params["calling_code"] = code_;
  params["line_number"] = phoneNumberTextField_->text();
  // Without a stored language the key is left out rather than sent empty.
  if (auto language = defaults().string(KWLLanguageSettingsKey)) params["preferred_language"] = *language;
  // Records where the code goes. confirmButtonAction later sends this pair instead of the visible
  // fields: if a code was requested with calling code 86 and the person then picks 1, confirming
  // still sends 86.
  callingCode_ = params["calling_code"].get<std::string>();
  lineNumber_ = phoneNumberTextField_->text();
  codeSentFromScreen_ = true;

  std::weak_ptr<KWLPhoneNumberLoginViewController> weak = self();
  KWLNetworkingManager::postRequestWithPath(
      "/api/v4/sendVerificationCode", params,
      [weak](const foundation::Value&) {
        if (auto s = weak.lock()) s->startCountdown();
      },
      [weak](const net::HttpError& error) {
        auto s = weak.lock();
        if (!s) return;
        // isSending_ is set only by startCountdown, so after a failure there is no countdown to
        // undo and a new attempt can start at once.
        s->leaveSendingState();
        s->showRedMessage(KWLNetworkingManager::errorMessage(error));
      });
}

void KWLPhoneNumberLoginViewController::leaveSendingState() {
  codeActivity_->stopAnimating();
  sendCodeButton_->setTitle(KWLLocalizedString("发验证码"));
  sendCodeButton_->setUserInteractionEnabled(true);
}

// Runs when the server has accepted the request. Any earlier timer is stopped first, so two timers
// cannot both lower counter_. The spinner is still turning here; the first countdownFired stops
// it.
void KWLPhoneNumberLoginViewController::startCountdown() {
  if (countdown_) countdown_->invalidate();
  isSending_ = true;
  counter_ = kCountdownSeconds;
  std::weak_ptr<KWLPhoneNumberLoginViewController> weak = self();
  // Common modes: the countdown keeps running while a list is dragged.
  countdown_ = foundation::Timer::scheduled(
      foundation::seconds(1), true,
      [weak](foundation::Timer& timer) {
        if (auto s = weak.lock()) s->countdownFired();
        else timer.invalidate();
      },
      foundation::RunLoopMode::Common);
  countdownFired();  // the first firing comes at once
}

// Shows the value, then lowers it. Starting from 59, the immediate call shows "59s", the tick
// after one second "58s", the tick after 58 seconds "01s", and the one after 59 seconds finds 0
// and restores the button.
void KWLPhoneNumberLoginViewController::countdownFired() {
  if (counter_ > 0) {
    char buffer[16];
    // The precision of 2 pads single digits with a zero, so 9 reads "09s" and the title keeps its
    // length.
    std::snprintf(buffer, sizeof buffer, "%.2ds", counter_);
    codeActivity_->stopAnimating();
    sendCodeButton_->setTitle(std::string(buffer));
    setUsable(*sendCodeButton_, false);
    --counter_;
    return;
  }
  if (countdown_) countdown_->invalidate();
  countdown_.reset();
  sendCodeButton_->setBackgroundColor(KWLConfig::defaultTintColor());
  sendCodeButton_->setTitle(KWLLocalizedString("发验证码"));
  setUsable(*sendCodeButton_, true);
  isSending_ = false;
}

void KWLPhoneNumberLoginViewController::confirmButtonAction() {
  if (confirming_) return;  // one request at a time
  confirming_ = true;
  // Must follow the assignment to confirming_, which is what makes updateConfirmButton disable the
  // button.
  updateConfirmButton();
  verificationErrorLabel_->setHidden(true);
  confirmActivity_->startAnimating();
  confirmButton_->setTitle(KWLLocalizedString(isLogin() ? "登录中" : "正在绑定"));
  // Without a code sent from this screen, the number is the one on screen now, also when
  // it was corrected after a failed attempt.
  if (!codeSentFromScreen_) {
    callingCode_ = code_;
    lineNumber_ = phoneNumberTextField_->text();
  }
  foundation::Value params = foundation::Value::object();
  params["calling_code"] = callingCode_;
  params["line_number"] = lineNumber_;
  params["code"] = verificationCodeTextField_->text();
  // Only sign-in sends the language along; binding sends just the number and code.
  if (isLogin()) {
    if (auto language = defaults().string(KWLLanguageSettingsKey)) params["preferred_language"] = *language;
    login(params);
  } else {
    bind(params);
  }
}

// Sends the sign-in and acts on the reply in a fixed order: store the session, reset the button,
// then navigate. If the screen is gone when the reply arrives, the reply is dropped and nothing is
// stored.
void KWLPhoneNumberLoginViewController::login(const foundation::Value& parameters) {
  std::weak_ptr<KWLPhoneNumberLoginViewController> weak = self();
  KWLNetworkingManagerSession::loginWithParams(
      parameters,
      [weak](const foundation::Value& reply) {
        auto s = weak.lock();
        if (!s) return;
        auto user = KWLBaseModel::objectWithKeyValues<KWLUser>(foundation::findPath(reply, "data.me"));
        const auto sessionKey = foundation::textAt(reply, "data.session_key");
        const auto* isNew = foundation::findPath(reply, "data.is_new");
        // Accepts a boolean or a number: true and 1 mean a new user, while false, 0, a missing
        // field, null or text mean a returning one.
        const bool newUser = isNew && (isNew->is_boolean() ? isNew->get<bool>() : isNew->is_number() && isNew->get<double>() != 0);
        // A user without an id, or a missing or empty session key, counts as a failed sign-in even
        // though the request itself succeeded.
        const bool usable = user && user->userID() && sessionKey && !sessionKey->empty();
        if (usable) {
          if (user->settingsJson() && user->settingsJson()->preferredLanguage()) {
            // The account's own language replaces the one stored on the device; an account without
            // one leaves the stored value alone.
            defaults().setString(KWLLanguageSettingsKey, *user->settingsJson()->preferredLanguage());
          }
          KWLUtility::loginSuccess(user, *sessionKey);
          KWLUtility::saveUpdateRemoteNotification(true);
          KWLUtility::setCurrentUser(user);
          KWLNetworkingManagerSession::autoLoadUser(nullptr, nullptr);
          defaults().setInteger(KWLLoginTypeKey, 8);
          defaults().synchronize();
        }
        // Runs before the outcome is looked at, so the button and spinner are reset whether the
        // reply was usable or not.
        s->finishRequest();
        if (!usable) {
          // Nothing is stored; say so rather than leave the person waiting.
          foundation::logWarning(kLog, "sign-in reply without a usable user");
          s->showRedMessage(KWLLocalizedString("登录失败，请重试"));
          return;
        }
        s->phoneNumberTextField_->resignFirstResponder();
        if (newUser) {
          defaults().setBool(QTXFirstLogin, true);
          defaults().synchronize();
          auto profile = std::make_shared<KWLOptimizeUserViewController>();
          // The profile goes over this screen, which stays in place beneath it, and the login
          // delegate is not told on this path.
          s->presentViewController(std::make_shared<ui::NavigationController>(profile), true);
        } else {
          // Copied out because the completion runs after the dismissal, when this screen may
          // already be gone; the weak pointer also allows for a delegate that has gone.
          std::weak_ptr<KWLLoginDelegate> delegate = s->loginDelegate_;
          s->dismissViewController(true, [delegate] {
            if (auto d = delegate.lock()) d->loginSuccess();
          });
        }
      },
      [weak](const net::HttpError& error) {
        auto s = weak.lock();
        if (!s) return;
        s->finishRequest();
        // The server's refusal of the number and code is a mismatch; anything else (no
        // connection, a server fault) says what happened.
        if (error.hasResponse() && error.statusCode() >= 400 && error.statusCode() < 500) {
          s->verificationErrorLabel_->setHidden(false);
        } else {
          s->showRedMessage(KWLNetworkingManager::errorMessage(error));
        }
      });
}

void KWLPhoneNumberLoginViewController::bind(const foundation::Value& parameters) {
  std::weak_ptr<KWLPhoneNumberLoginViewController> weak = self();
  KWLNetworkingManager::postRequestWithPath(
      "/api/v4/updatePhonenumber", parameters,
      [weak](const foundation::Value& reply) {
        auto s = weak.lock();
        if (!s) return;
        // Must happen before the screen closes, because closed reads the phone number from the
        // current user. A reply without a user leaves the current one as it is and still counts as
        // a successful binding.
        if (auto user = KWLBaseModel::objectWithKeyValues<KWLUser>(foundation::findPath(reply, "data.me"))) {
          KWLUtility::setCurrentUser(user);
        }
        s->finishRequest();
        // Set before either way of closing, since closed passes this flag to the completions.
        s->bindSuccess_ = true;
        // The flag stands for how the screen was shown: with its own close button it is dismissed,
        // otherwise it is popped from the navigation stack.
        if (s->showCloseButton_) s->dismiss();
        else s->backAction();
      },
      [weak](const net::HttpError& error) {
        auto s = weak.lock();
        if (!s) return;
        ui::TopBarMessageOptions options;
        options.durationSeconds = 2;
        ui::TopBarMessage::show(*s->view(), KWLNetworkingManager::errorMessage(error), options);
        s->finishRequest();
      });
}

// Shared end of sign-in and binding, for success and failure alike. confirming_ is cleared first
// because updateConfirmButton reads it; the button then comes back enabled only if both fields
// still hold text.
void KWLPhoneNumberLoginViewController::finishRequest() {
  confirming_ = false;
  confirmActivity_->stopAnimating();
  confirmButton_->setTitle(KWLLocalizedString(isLogin() ? "立即登录" : "绑定"));
  updateConfirmButton();
}

// Reports the binding result to whichever completions are set. The first call wins, so a later
// close cannot report again. Closing without binding gives false, but the phone passed along is
// still whatever the current user has, or null without a user.
void KWLPhoneNumberLoginViewController::closed() {
  if (closedReported_) return;
  closedReported_ = true;
  const bool bound = bindSuccess_;
  auto user = KWLUtility::currentUser();
  auto phone = user ? user->phoneNumber() : nullptr;
  if (bindComplete_) bindComplete_(bound);
  if (bindCompletion_) bindCompletion_(bound, phone);
}

void KWLPhoneNumberLoginViewController::backAction() {
  if (isViewLoaded()) view()->endEditing(true);
  // Sign-in has no binding result, so it leaves before closed and the completions are not called.
  if (isLogin()) {
    dismissViewController(true);
    return;
  }
  // Popping can release the navigation stack's reference to this screen, and closed still uses its
  // members afterwards; the local handle keeps it alive until the end.
  auto keep = self();
  if (auto* nav = navigationController()) nav->popViewController(true);
  closed();
}

void KWLPhoneNumberLoginViewController::dismiss() {
  if (isViewLoaded()) view()->endEditing(true);
  // Held for the same reason as in backAction: closed runs after the dismissal has started.
  auto keep = self();
  dismissViewController(true);
  closed();
}
