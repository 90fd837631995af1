/*
 * Builds the sign-in screen and carries a sign-in through. A provider button runs loginWithType,
 * which gets the provider's credentials, then postRequestWithType, which trades them for a user
 * and a session, then loginSuccess, which replaces the root screen. The phone button, type 8,
 * presents a separate screen from a registered factory instead. shareType_ remembers whose spinner
 * is running, and the button panel ignores touches from the tap until the attempt ends. The
 * panel's height depends on the number of buttons, so the buttons are built before it.
 */
#include "account/KWLLoginViewController.h"

#include "platform/foundation/Json.h"

#include <algorithm>
#include <cmath>

#include "account/KWLLoginButton.h"
#include "app/core/KWLAppKey.h"
#include "app/core/KWLINTLVersion.h"
#include "app/core/KWLSelectImageManager.h"
#include "app/core/KWLShellHooks.h"
#include "app/core/KWLStartupKeys.h"
#include "app/core/KWLUtility.h"
#include "app/ui/KWLBaseNavigationController.h"
#include "app/ui/KWLConfig.h"
#include "models/app/KWLUser.h"
#include "models/settings/KWLSettings.h"
#include "network/KWLNetworkingManager+Session.h"
#include "network/KWLNetworkingManager.h"
#include "network/KWLPing.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/AdTrackingClient.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/TopBarMessage.h"
#include "platform/ui/Window.h"
#include "settings/KWLWebViewController.h"
#include "sharing/KWLShareHelper.h"
#include "sharing/KWLShareWechatManager.h"

namespace {
constexpr const char* kLog = "KWLLoginViewController";
const ui::Color kButtonInk = ui::Color::rgb255(38, 38, 38);

std::function<std::shared_ptr<ui::ViewController>(std::weak_ptr<KWLLoginDelegate>)>& phoneFactory() {
  // Empty until setPhoneLoginScreenFactory() is called; phoneLogin() tests for that. Being a local
  // static, it is ready whenever the first caller arrives, whatever the order of static
  // initialisation.
  static auto* f = new std::function<std::shared_ptr<ui::ViewController>(std::weak_ptr<KWLLoginDelegate>)>();
  return *f;
}

foundation::UserDefaults& defaults() { return foundation::UserDefaults::standard(); }

// Also false when no language is stored, since an empty optional does not equal a value.
bool storedLanguageIsHans() { return defaults().string(KWLLanguageSettingsKey) == std::optional<std::string>("zh-Hans"); }

const char* titleForType(std::int64_t type) {
  switch (type) {
    case 2: return "新浪微博 登录";
    case 3: return "微信 登录";
    case 5: return "Facebook 登录";
    case 6: return "Twitter 登录";
    // Type 8 lands here, as does a number without a case of its own.
    default: return "手机号码 登录";
  }
}
}  // namespace

KWLLoginViewController::KWLLoginViewController() = default;

void KWLLoginViewController::setPhoneLoginScreenFactory(
    std::function<std::shared_ptr<ui::ViewController>(std::weak_ptr<KWLLoginDelegate>)> factory) {
  phoneFactory() = std::move(factory);
}

std::shared_ptr<KWLLoginViewController> KWLLoginViewController::self() {
  return std::static_pointer_cast<KWLLoginViewController>(shared_from_this());
}

bool KWLLoginViewController::isWXInstalled() const { return KWLShareWechatManager::shareInstance().wechatInstalled(); }

// Chooses the buttons and their order. The default is {8, 2, 5, 6}, or {8, 3, 2, 5, 6} with WeChat
// installed, or {5, 8} in the international build. A stored method list replaces all of these:
// "weibo", "wechat", "weibo" with WeChat installed gives {2, 3}, and adding the phone button makes
// it {8, 2, 3}, or {2, 3, 8} internationally.
std::vector<std::int64_t> KWLLoginViewController::loginButtonTypes() const {
  std::vector<std::int64_t> types = {8, 2, 5, 6};
  const bool wechat = isWXInstalled();
  if (wechat) types.insert(types.begin() + 1, 3);
  const bool intl = KWLINTLVersion::isINTLVersion();
  if (intl) types = {5, 8};
  if (auto methods = defaults().object(KWLLoginMethodKey)) {
    // Cleared before the type check, so a stored value that is not an array, or is empty, leaves
    // the phone button alone. Names not matched below are skipped, and so is "wechat" when the app
    // is absent.
    types.clear();
    if (methods->is_array()) {
      for (const auto& name : *methods) {
        if (!name.is_string()) continue;
        std::int64_t type = 0;
        if (name == "wechat" && wechat) type = 3;
        else if (name == "weibo") type = 2;
        else if (name == "facebook") type = 5;
        // A method named twice gets one button.
        if (type && std::find(types.begin(), types.end(), type) == types.end()) types.push_back(type);
      }
    }
  }
  // Phone sign-in needs no other app or provider, so it is added whenever the list lacks it: last
  // in the international build, first elsewhere.
  if (std::find(types.begin(), types.end(), 8) == types.end()) {
    if (intl) types.push_back(8);
    else types.insert(types.begin(), 8);
  }
  return types;
}

void KWLLoginViewController::buildButtonList() {
  // Both viewDidLoad() and loginButtons() come here; without the flag the second call would append
  // another set of buttons.
  if (buttonsBuilt_) return;
  buttonsBuilt_ = true;
  const auto types = loginButtonTypes();
  std::weak_ptr<KWLLoginViewController> weak = self();
  // The list stops at the shorter of the types and the prepared positions, so types beyond the
  // last position get no button.
  for (std::size_t i = 0; i < types.size() && i < kButtonY.size(); ++i) {
    auto button = std::make_shared<KWLLoginButton>(ui::Rect{0, kButtonY[i], kButtonWidth, kButtonHeight});
    const auto type = types[i];
    // buttonForType() finds the button by this value when its spinner has to start or stop.
    button->loginType = type;
    button->layer().setBorderWidth(1);
    button->layer().setBorderColor(kButtonInk);
    button->layer().setCornerRadius(3);
    button->setClipsToBounds(true);
    ui::TextAttributes attributes;
    attributes.font = KWLConfig::baseBoldFontWithSize(14);
    attributes.foregroundColor = kButtonInk;
    button->setAttributedTitle(ui::AttributedString(KWLLocalizedString(titleForType(type)), attributes));
    button->setAccessibilityIdentifier("login." + std::to_string(type));
    // The controller owns the buttons, so a strong reference in their actions would keep both
    // alive for good.
    button->addAction(ui::ControlEvent::TouchUpInside, [weak, type](ui::Control& sender) {
      auto s = weak.lock();
      if (!s) return;
      if (type == 8) s->phoneLogin(static_cast<ui::Button&>(sender));
      else s->loginWithType(type);
    });
    loginButtons_.push_back(button);
  }
}

const std::vector<std::shared_ptr<KWLLoginButton>>& KWLLoginViewController::loginButtons() {
  buildButtonList();
  return loginButtons_;
}

KWLLoginButton* KWLLoginViewController::buttonForType(std::int64_t type) const {
  for (const auto& b : loginButtons_) {
    if (b->loginType == type) return b.get();
  }
  // A type can lack a button, for example when a stored list leaves it out, so callers must test
  // for null.
  return nullptr;
}

ui::Button& KWLLoginViewController::shareWeiboButton() {
  // The visibility is worked out again at each call, so it follows a change of the stored
  // language. The button is created in viewDidLoad(), so the view must be loaded first.
  shareWeiboButton_->setHidden(!storedLanguageIsHans());
  return *shareWeiboButton_;
}

void KWLLoginViewController::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  // Settles the app language before any language test below.
  (void)KWLLocalizedString("登录");
  KWLUtility::setLoginViewState(true);
  const auto screen = ui::Screen::main().bounds();
  const double W = screen.width(), H = screen.height();
  const bool english = KWLUtility::checkLanguageEN();
  const bool intl = KWLINTLVersion::isINTLVersion();
  std::weak_ptr<KWLLoginViewController> weak = self();

  buildButtonList();
  const double n = static_cast<double>(loginButtons_.size());
  // Room for each button with 10 points of spacing, plus 40 for the show-more button.
  animationViewHeight_ = n * kButtonHeight + 40 + n * 10;
  // Screens up to 480 points high get a fixed 80. A height of 568 gives 142 - 20 = 122.
  bottomMaskViewHeight_ = H <= 480 ? 80 : H * 0.25 - 20;
  view()->setBackgroundColor(KWLConfig::loginBackgroudColor());

  // The panel starts 160 points above the mask: with a height of 568 and a mask of 122 that is
  // 286. Whatever lies deeper than 160 in the panel is covered by the mask until showMoreLogin()
  // lifts the panel.
  const double panelY = H - bottomMaskViewHeight_ - 160;
  animationView_ = std::make_shared<ui::View>(ui::Rect{(W - kButtonWidth) / 2, panelY, kButtonWidth, animationViewHeight_});
  animationView_->setClipsToBounds(true);
  animationView_->setBackgroundColor(KWLConfig::loginBackgroudColor());
  for (const auto& b : loginButtons_) animationView_->addSubview(b);

  showMoreButton_ = std::make_shared<ui::Button>(ui::Rect{0, 110, kButtonWidth, 40});
  const std::string more = KWLLocalizedString("其他登录方式");
  showMoreButton_->setTitle(more);
  showMoreButton_->titleLabel().setFont(KWLConfig::baseRegularFontWithSize(12));
  showMoreButton_->setTitleColor(KWLConfig::defaultBlackColor());
  showMoreButton_->setTitleColor(KWLConfig::defaultGrayColor(), ui::ControlStates::Highlighted);
  showMoreButton_->setTitleEdgeInsets({0, -10, 0, 10});
  // With one or two buttons there is nothing to unfold.
  showMoreButton_->setHidden(loginButtons_.size() < 3);
  const double t = ui::TextLayout::measure(more, KWLConfig::baseRegularFontWithSize(12)).width;
  // The sum is the right edge of a centred title of width t. The title's insets shift it 10 points
  // to the left, so a gap of that size separates it from the arrow.
  showMoreImageView_ = std::make_shared<ui::ImageView>(ui::Rect{t + (kButtonWidth - t) / 2, 10, 20, 20});
  showMoreImageView_->setImage(ui::Image::named("s_more_login"));
  showMoreImageView_->setContentMode(ui::ContentMode::Center);
  showMoreButton_->addSubview(showMoreImageView_);
  showMoreButton_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto s = weak.lock()) s->showMoreLogin();
  });
  animationView_->addSubview(showMoreButton_);
  view()->addSubview(animationView_);
  // Kept as the resting position; showMoreLogin() computes both of its states from this centre and
  // the logo's.
  animationViewOriginCenter_ = animationView_->center();

  tipsLabel_ = std::make_shared<ui::Label>(ui::Rect{20, panelY - 25, W - 40, 20});
  tipsLabel_->setFont(KWLConfig::baseRegularFontWithSize(10));
  tipsLabel_->setTextColor(KWLConfig::fieldLabelColor());
  tipsLabel_->setTextAlignment(ui::TextAlignment::Center);
  // The tips saved from an earlier reply show at once, until refreshTips() brings newer ones.
  tipsLabel_->setText(defaults().string(KWLLoginTips).value_or(""));
  view()->addSubview(tipsLabel_);

  logoView_ = std::make_shared<ui::ImageView>(ui::Rect{0, 0, 84, 76});
  logoView_->setContentMode(ui::ContentMode::ScaleAspectFill);
  logoView_->setImage(ui::Image::named(english ? "logo_en" : KWLSelectImageManager::selectImageWithImage("logo-v")));
  logoView_->setCenter({W / 2, panelY - 98});
  view()->addSubview(logoView_);
  logoViewOriginCenter_ = logoView_->center();

  // Added after the panel so that it lies on top and hides the panel's lower part. Adding it
  // earlier would leave the folded buttons in view.
  bottomMaskView_ = std::make_shared<ui::View>(ui::Rect{0, H - bottomMaskViewHeight_, W, bottomMaskViewHeight_});
  bottomMaskView_->setBackgroundColor(KWLConfig::loginBackgroudColor());
  bottomMaskView_->setClipsToBounds(true);
  view()->addSubview(bottomMaskView_);

  shareWeiboButton_ = std::make_shared<ui::Button>(ui::Rect{(W - 100) / 2, H - 50, 100, 20});
  shareWeiboButton_->setImage(ui::Image::named("login_weibo_normal"), ui::ControlStates::Normal);
  shareWeiboButton_->setImage(ui::Image::named("login_weibo_selected"), ui::ControlStates::Selected);
  shareWeiboButton_->setTitleEdgeInsets({0, 6, 0, 0});
  shareWeiboButton_->setTitle(KWLLocalizedString("微信登录后分享"));
  shareWeiboButton_->titleLabel().setFont(KWLConfig::baseRegularFontWithSize(10));
  shareWeiboButton_->setTitleColor(KWLConfig::fieldLabelColor());
  // Sharing starts switched on; loginWithType() reads this state when a WeChat sign-in returns.
  shareWeiboButton_->setSelected(true);
  shareWeiboButton_->addAction(ui::ControlEvent::TouchUpInside, [](ui::Control& c) { c.setSelected(!c.isSelected()); });
  view()->addSubview(shareWeiboButton_);
  // Called for its side effect, which sets the button's first visibility.
  shareWeiboButton();

  if (KWLAppKey::isPrimary()) {
    privacyPolicyButton_ = std::make_shared<ui::Button>(ui::Rect{0, H - 30, W, 20});
    const std::string text = KWLLocalizedString("用户隐私说明以及其他信息，点击这里了解更多");
    ui::TextAttributes base;
    base.font = KWLConfig::baseRegularFontWithSize(10);
    base.foregroundColor = KWLConfig::fieldLabelColor();
    ui::AttributedString title(text, base);
    ui::TextAttributes underline;
    underline.underline = ui::UnderlineStyle::Single;
    underline.underlineColor = KWLConfig::fieldLabelColor();
    // In the Chinese text, characters 13 to 16 are "点击这里", the words to underline. English
    // underlines its first 10 characters.
    const foundation::TextRange range = english ? foundation::TextRange{0, 10} : foundation::TextRange{13, 4};
    // A translation shorter than the range is shown without the underline, since the range would
    // run past its end.
    if (range.end() <= title.length()) title.addAttributes(underline, range);
    privacyPolicyButton_->setAttributedTitle(title);
    privacyPolicyButton_->setHidden(intl);
    privacyPolicyButton_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
      if (auto s = weak.lock()) s->showPrivacyPolicy();
    });
    view()->addSubview(privacyPolicyButton_);
  }
}

void KWLLoginViewController::viewWillAppear(bool animated) {
  KWLBaseViewController::viewWillAppear(animated);
  refreshTips();
}

// Runs at each appearance. A reply without a text for the tips removes the saved one and blanks
// the label, whereas a failed request has no handler and leaves both as they were.
void KWLLoginViewController::refreshTips() {
  std::weak_ptr<KWLLoginViewController> weak = self();
  KWLNetworkingManager::postRequestWithPath(
      "/api/v4/getLoginMethods", foundation::Value::object(),
      [weak](const foundation::Value& reply) {
        const auto* tips = foundation::findPath(reply, "data.tips");
        // Saved before the screen is looked up, so the tips are kept for the next visit even if
        // this screen has gone.
        if (tips && tips->is_string()) defaults().set(KWLLoginTips, *tips);
        else defaults().remove(KWLLoginTips);
        defaults().synchronize();
        if (auto s = weak.lock()) s->tipsLabel_->setText(tips && tips->is_string() ? tips->get<std::string>() : "");
      },
      nullptr);
}

void KWLLoginViewController::showMoreLogin() {
  auto& button = *showMoreButton_;
  // Disabled until the animation completes, so a second tap cannot start the opposite move halfway
  // through.
  button.setEnabled(false);
  button.setSelected(!button.isSelected());
  // The button's selected state is the record of whether the panel is unfolded; no other field
  // holds it.
  const bool expanded = button.isSelected();
  std::weak_ptr<KWLLoginViewController> weak = self();
  ui::View::animate(
      0.3,
      [weak, expanded] {
        auto s = weak.lock();
        if (!s) return;
        if (expanded) {
          s->logoView_->setCenter({s->logoViewOriginCenter_.x, -200});
          // Both positions are measured from the saved centre and not from the current one, so
          // repeated toggling cannot make the panel drift.
          s->animationView_->setCenter({s->animationViewOriginCenter_.x, s->animationViewOriginCenter_.y - 175});
          s->showMoreImageView_->setTransform(ui::AffineTransform::rotation(M_PI));
        } else {
          s->logoView_->setCenter(s->logoViewOriginCenter_);
          s->animationView_->setCenter(s->animationViewOriginCenter_);
          s->showMoreImageView_->setTransform(ui::AffineTransform::identity());
        }
        // The label follows the panel and keeps the 25-point gap it was given in viewDidLoad().
        // This must come after the panel's new centre is set, because it reads the panel's frame.
        auto tips = s->tipsLabel_->frame();
        tips.origin.y = s->animationView_->frame().origin.y - 25;
        s->tipsLabel_->setFrame(tips);
      },
      [weak](bool) {
        if (auto s = weak.lock()) s->showMoreButton_->setEnabled(true);
      });
}

void KWLLoginViewController::startAnimating() {
  // The button may be missing from the list, and the phone button shows no spinner because its
  // sign-in happens on another screen.
  if (auto* b = buttonForType(shareType_); b && shareType_ != 8) b->indicatorView().startAnimating();
}

void KWLLoginViewController::stopAnimating() {
  if (auto* b = buttonForType(shareType_); b && shareType_ != 8) b->indicatorView().stopAnimating();
}

void KWLLoginViewController::showError(const std::string& text) {
  ui::TopBarMessageOptions options;
  options.offsetY = 0;
  options.durationSeconds = 4;
  ui::TopBarMessage::show(*view(), text, options);
}

// Ends a failed or abandoned attempt and makes the buttons usable again. The panel is tested
// because it does not exist before the view loads.
void KWLLoginViewController::signInFinished() {
  stopAnimating();
  if (animationView_) animationView_->setUserInteractionEnabled(true);
}

void KWLLoginViewController::loginWithType(std::int64_t type) {
  // Set before startAnimating(), which looks up the button by this field.
  shareType_ = type;
  startAnimating();
  // A tap on another provider during the attempt would change shareType_, and the first spinner
  // could then no longer be found and stopped.
  if (animationView_) animationView_->setUserInteractionEnabled(false);
  std::weak_ptr<KWLLoginViewController> weak = self();
  KWLShareHelper::shareInstance().loginWithType(
      type,
      [weak, type](const foundation::Value& site) {
        auto s = weak.lock();
        if (!s) return;
        foundation::Value params = site;
        if (auto language = defaults().object(KWLLanguageSettingsKey)) params["preferred_language"] = *language;
        // The tokens are kept and the sharing started just for WeChat, type 3, in simplified
        // Chinese with the share button selected. Other sign-ins go straight to the request at the
        // end.
        if (type == 3 && KWLUtility::checkLanguageHans() && s->shareWeiboButton().isSelected()) {
          auto text = [&](const char* key) { return foundation::textAt(params, key); };
          // Must come before the two erasures below, which take expires_at and refresh_token out
          // of what is sent to the server; afterwards there would be nothing left to save.
          KWLUtility::saveOAuth(text("access_token"), text("site_user_uid"), text("refresh_token"), text("expires_at"));
          params.erase("expires_at");
          params.erase("refresh_token");
          // Runs beside the sign-in, which does not wait for it. A failure has no handler, so it
          // just means that nothing is shared.
          KWLNetworkingManager::postRequestWithPath(
              KWLPing::kGetKVsPath, foundation::Value::object(),
              [](const foundation::Value& reply) {
                // The share needs "sharing" to be a dictionary. Inside it, a missing text or link
                // becomes an empty string, while a missing image stays absent.
                if (const auto* sharing = foundation::findPath(reply, "data.kvs.sharing"); sharing && sharing->is_object()) {
                  const auto content = foundation::textAt(*sharing, "weixin_content").value_or("");
                  KWLShareWechatManager::shareInstance().shareWeChatTitle(
                      content, content, foundation::textAt(*sharing, "weixin_image"),
                      foundation::textAt(*sharing, "weixin_url").value_or(""), 4, nullptr, nullptr);
                }
                const auto* pop = foundation::findPath(reply, "data.kvs.public_comment_info.is_user_tab_popup_in");
                defaults().setBool(KWLPublicCommentInfoPopUserInfoCard,
                                   pop && (pop->is_boolean() ? pop->get<bool>() : pop->is_number() && pop->get<double>() != 0));
                defaults().synchronize();
              },
              nullptr);
        }
        s->postRequestWithType(type, params);
      },
      [weak](const std::optional<foundation::Error>& error) {
        auto s = weak.lock();
        if (!s) return;
        s->signInFinished();
        // Without an error the screen just becomes usable again, with no message.
        if (error) s->showError(error->message);
      });
}

void KWLLoginViewController::postRequestWithType(std::int64_t type, const foundation::Value& parameters) {
  std::weak_ptr<KWLLoginViewController> weak = self();
  KWLNetworkingManagerSession::loginWithParams(
      parameters,
      [weak, type](const foundation::Value& reply) {
        auto s = weak.lock();
        if (!s) return;
        auto user = KWLBaseModel::objectWithKeyValues<KWLUser>(foundation::findPath(reply, "data.me"));
        if (user && user->userID()) services::AdTrackingClient::shared()->signIn(std::to_string(*user->userID()));
        const auto sessionKey = foundation::textAt(reply, "data.session_key");
        // A reply without a user or a session cannot sign anyone in: say so instead of
        // leaving the person waiting on an unchanged screen.
        if (!user || !user->userID() || !sessionKey || sessionKey->empty()) {
          foundation::logWarning(kLog, "sign-in reply without a usable user");
          s->signInFinished();
          const auto message = foundation::textAt(reply, "meta.error_message");
          // The server's own message is preferred; the general text stands in when it is missing
          // or empty.
          s->showError(message && !message->empty() ? *message : KWLLocalizedString("登录失败，请重试"));
          return;
        }
        // The account's language replaces the one stored on the device, and does so before
        // loginSuccess() builds the new root screen. An account without a preference leaves the
        // stored language alone.
        if (user->settingsJson() && user->settingsJson()->preferredLanguage()) {
          defaults().setString(KWLLanguageSettingsKey, *user->settingsJson()->preferredLanguage());
        }
        defaults().setInteger(KWLLoginTypeKey, type);
        defaults().synchronize();
        KWLUtility::loginSuccess(user, *sessionKey);
        KWLUtility::saveUpdateRemoteNotification(true);
        KWLUtility::setCurrentUser(user);
        // With both callbacks null, the sign-in neither waits for this reload nor reacts to its
        // failure.
        KWLNetworkingManagerSession::autoLoadUser(nullptr, nullptr);
        s->stopAnimating();
        // Replacing the root screen may drop the window's hold on this controller. The strong
        // reference s keeps it alive until the block ends, so the line below can still use its
        // panel.
        s->loginSuccess();
        if (s->animationView_) s->animationView_->setUserInteractionEnabled(true);
      },
      [weak](const net::HttpError& error) {
        auto s = weak.lock();
        if (!s) return;
        s->signInFinished();
        s->showError(KWLNetworkingManager::errorMessage(error));
      });
}

// The flag is written before the new root screen is made, so that screen can already read it.
// Without a key window, or when the hook returns no screen, the current one stays in place.
void KWLLoginViewController::loginSuccess() {
  defaults().setBool(QTXFirstLogin, true);
  defaults().synchronize();
  if (auto* window = ui::Application::shared().keyWindow()) {
    if (auto root = KWLShellHooks::makeRootScreen()) window->setRootViewController(root);
  }
}

void KWLLoginViewController::phoneLogin(ui::Button& sender) {
  sender.setEnabled(false);
  std::weak_ptr<ui::View> button = std::static_pointer_cast<ui::View>(sender.shared_from_this());
  // For half a second a second tap is ignored, so a double tap does not present the screen twice.
  // The button is enabled again by time alone, even when no screen could be made, and the weak
  // reference does not keep it alive for that.
  foundation::mainQueue().after(foundation::seconds(0.5), [button] {
    if (auto b = std::static_pointer_cast<ui::Button>(button.lock())) b->setEnabled(true);
  });
  std::shared_ptr<ui::ViewController> screen;
  // The factory receives the delegate weakly, so the phone screen need not keep this controller
  // alive. An unset factory and one that returns null end in the same message below.
  if (phoneFactory()) screen = phoneFactory()(std::static_pointer_cast<KWLLoginDelegate>(self()));
  if (!screen) {
    foundation::logWarning(kLog, "phone sign-in screen not available");
    ui::TopBarMessage::show(*view(), KWLLocalizedString("手机号码登录暂不可用"));
    return;
  }
  presentViewController(std::make_shared<KWLBaseNavigationController>(screen), true);
}

void KWLLoginViewController::showPrivacyPolicy() {
  auto page = std::make_shared<KWLWebViewController>(KWLLocalizedString("terms"),
                                                     KWLWebViewController::webViewURLWithPath("terms"));
  presentViewController(std::make_shared<KWLBaseNavigationController>(page), true);
  // The page is the first one in its own navigation controller, so it has no back button and needs
  // a close button.
  page->setShowCloseButton(true);
}
