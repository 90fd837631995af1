/*
 * Asks the user for a nickname and an avatar, which travel separate paths. The nickname is checked
 * on every text change, which switches the confirm button on or off; confirming sends it, and
 * success stores the returned user and replaces the window's root screen. The avatar is left to a
 * picker installed from outside, and its result comes back through a notification rather than from
 * the picker itself. Callbacks hold the screen weakly and do nothing once it is gone.
 */
#include "account/KWLOptimizeUserViewController.h"

#include "platform/foundation/Json.h"

#include "account/KWLUploadHeaderButton.h"
#include "app/core/KWLShellHooks.h"
#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "models/app/KWLMedia.h"
#include "models/app/KWLUser.h"
#include "network/KWLNetworkingManager+User.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/Log.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/RemoteImage.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TopBarMessage.h"
#include "platform/ui/Window.h"

namespace {
constexpr const char* kLog = "KWLOptimizeUserViewController";

// Created on first use and never destroyed, so it can be reached during static start-up and
// shutdown alike. Until a factory is installed it holds an empty function, which iconAction tests
// for.
KWLOptimizeUserViewController::AvatarPickerFactory& avatarPickerFactory() {
  static auto* f = new KWLOptimizeUserViewController::AvatarPickerFactory();
  return *f;
}

// Cuts blanks from both ends and keeps those inside: for " a b " the first non-blank is at 1 and
// the last at 3, so 3 characters, "a b", remain. Text of blanks alone has no first non-blank and
// gives an empty string.
std::string trimmed(const std::string& text) {
  const char* blanks = " \t\r\n\v\f";
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}
}  // namespace

void KWLOptimizeUserViewController::setAvatarPickerFactory(AvatarPickerFactory factory) {
  avatarPickerFactory() = std::move(factory);
}

KWLOptimizeUserViewController::KWLOptimizeUserViewController() = default;

// Leaving the screen drops a nickname request still under way, so its handlers are not left
// subscribed.
KWLOptimizeUserViewController::~KWLOptimizeUserViewController() {
  if (request_) request_->dispose();
}

void KWLOptimizeUserViewController::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  const double W = ui::Screen::main().bounds().width();
  // The screen owns the views and the views own their handlers; a strong reference in a handler
  // would close that circle and keep the screen alive for good.
  std::weak_ptr<KWLOptimizeUserViewController> weak = sharedAs<KWLOptimizeUserViewController>();
  view()->setBackgroundColor(KWLConfig::defaultBackgroudColor());

  setTitle(KWLLocalizedString("完善用户信息"));
  // The empty left item and the hidden back button leave the close button on the right as the
  // bar's way out.
  navigationItem().setLeftBarButtonItem(ui::BarButtonItem::withTitle(""));
  navigationItem().setHidesBackButton(true);
  navigationItem().setRightBarButtonItem(ui::BarButtonItem::withImage(ui::Image::named("btn_close"), [weak](ui::BarButtonItem&) {
    if (auto s = weak.lock()) s->closeAction();
  }));

  iconContainer_ = std::make_shared<ui::View>(ui::Rect{0, 64, W, 135});
  iconContainer_->setBackgroundColor(KWLConfig::defaultBackgroudColor());
  iconViewBtn_ = std::make_shared<KWLUploadHeaderButton>(ui::Rect{(W - 80) / 2, 20, 80, 80});
  iconViewBtn_->setImage(ui::Image::named("profile_uploadHeader"), ui::ControlStates::Normal);
  // Half of the 80-point side, which makes the picture a circle once clipping is on.
  iconViewBtn_->layer().setCornerRadius(40);
  iconViewBtn_->setClipsToBounds(true);
  iconViewBtn_->setAccessibilityIdentifier("profile.avatar");
  iconViewBtn_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto s = weak.lock()) s->iconAction();
  });
  iconContainer_->addSubview(iconViewBtn_);
  iconRemindLabel_ = std::make_shared<ui::Label>(ui::Rect{0, 106, W, 13});
  iconRemindLabel_->setFont(KWLConfig::baseRegularFontWithSize(12));
  iconRemindLabel_->setTextColor(ui::Color::rgba(0, 0, 0, 0.21));
  iconRemindLabel_->setTextAlignment(ui::TextAlignment::Center);
  iconRemindLabel_->setText(KWLLocalizedString("点击上传头像"));
  iconContainer_->addSubview(iconRemindLabel_);
  view()->addSubview(iconContainer_);

  usernameContainer_ = std::make_shared<ui::View>(ui::Rect{0, 200, W, 50});
  usernameContainer_->setBackgroundColor(KWLConfig::defaultWhiteColor());
  auto nameLabel = std::make_shared<ui::Label>(ui::Rect{20, 17, 80, 16});
  nameLabel->setFont(KWLConfig::baseRegularFontWithSize(14));
  nameLabel->setTextColor(KWLConfig::liveTitleColor());
  nameLabel->setText(KWLLocalizedString("昵称"));
  usernameContainer_->addSubview(nameLabel);
  usernameTextField_ = std::make_shared<ui::TextField>(ui::Rect{100, 0, W - 120, 50});
  usernameTextField_->setTextColor(ui::Color::rgb255(164, 164, 164));
  usernameTextField_->setFont(KWLConfig::baseRegularFontWithSize(14));
  usernameTextField_->setPlaceholder(KWLLocalizedString("请填写昵称"));
  usernameTextField_->setAccessibilityIdentifier("profile.username");
  usernameTextField_->addTextChangeObserver([weak](const std::string&) {
    if (auto s = weak.lock()) s->usernameChanged();
  });
  usernameContainer_->addSubview(usernameTextField_);
  // The hint starts at the container's lower edge (50) and so is drawn outside it, at 250 to 280
  // in the screen. Clipping the container would hide it, and the confirm button at 300 leaves it
  // room.
  auto hint = std::make_shared<ui::Label>(ui::Rect{20, 50, W - 20, 30});
  hint->setFont(KWLConfig::baseRegularFontWithSize(10));
  hint->setTextColor(KWLConfig::fieldLabelColor());
  hint->setText(KWLLocalizedString("昵称6个月才能改一次"));
  usernameContainer_->addSubview(hint);
  view()->addSubview(usernameContainer_);

  confirmBtn_ = std::make_shared<ui::Button>(ui::Rect{30, usernameContainer_->frame().maxY() + 50, W - 60, 45});
  confirmBtn_->layer().setCornerRadius(3);
  confirmBtn_->setClipsToBounds(true);
  confirmBtn_->setBackgroundColor(KWLConfig::defaultTintColor());
  confirmBtn_->setTitleColor(ui::Color::whiteColor());
  confirmBtn_->setTitle(KWLLocalizedString("完成"));
  // The field starts empty, so the button starts off; usernameChanged turns it on, using the same
  // 0.6 opacity for the off state.
  confirmBtn_->setEnabled(false);
  confirmBtn_->setAlpha(0.6);
  confirmBtn_->setAccessibilityIdentifier("profile.confirm");
  activityView_ = std::make_shared<ui::ActivityIndicator>(ui::ActivityIndicatorStyle::White);
  activityView_->setFrame({15, 7, 30, 30});
  confirmBtn_->addSubview(activityView_);
  confirmBtn_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto s = weak.lock()) s->confirmAction();
  });
  view()->addSubview(confirmBtn_);

  // The notification's object is cast without a check, so whoever posts it must pass a KWLMedia or
  // null.
  avatarObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
      KWLChangeAvatarNotification, [weak](const foundation::Notification& note) {
        if (auto s = weak.lock()) s->avatarChanged(static_cast<const KWLMedia*>(note.object));
      });
}

void KWLOptimizeUserViewController::touchesBegan(const ui::TouchSet&) {
  // Asking for the view could create it, hence the test first.
  if (isViewLoaded()) view()->endEditing(true);
}

void KWLOptimizeUserViewController::usernameChanged() {
  const bool valid = isValidUsername(usernameTextField_->text());
  confirmBtn_->setEnabled(valid);
  confirmBtn_->setAlpha(valid ? 1 : 0.6);
}

// Undoes what confirmAction did to the button. Both outcomes of the request must come through
// here, or the button would keep its sending title and ignore taps.
void KWLOptimizeUserViewController::requestEnded() {
  activityView_->stopAnimating();
  confirmBtn_->setTitle(KWLLocalizedString("完成"));
  confirmBtn_->setUserInteractionEnabled(true);
}

void KWLOptimizeUserViewController::confirmAction() {
  const std::string text = usernameTextField_->text();
  // Trimming serves this test alone; it stops a blank name before the button changes to its
  // sending state.
  if (trimmed(text).empty()) return;
  view()->endEditing(true);
  activityView_->startAnimating();
  confirmBtn_->setTitle(KWLLocalizedString("发送中"));
  // Kept apart from setEnabled: typing during the request runs usernameChanged, which may enable
  // the button again, but taps stay blocked until requestEnded.
  confirmBtn_->setUserInteractionEnabled(false);
  std::weak_ptr<KWLOptimizeUserViewController> weak = sharedAs<KWLOptimizeUserViewController>();
  // The nickname goes as typed: the server judges blanks at its ends.
  request_ = KWLNetworkingManagerUser::updateMeWithParameters(foundation::Value{{"username", text}})
                 .subscribe(
                     [weak](const std::shared_ptr<KWLUser>& user) {
                       // This strong reference lasts to the end of the handler, so the screen
                       // survives even if replacing the root below releases its last other owner.
                       auto s = weak.lock();
                       if (!s) return;
                       // The user is stored before the new root screen is made, so the root is
                       // built with the signed-in user already in place.
                       KWLUtility::loginSucess(user);
                       KWLUtility::setCurrentUser(user);
                       s->requestEnded();
                       auto* window = ui::Application::shared().keyWindow();
                       auto root = KWLShellHooks::makeRootScreen();
                       // Without a window or a root screen the user stays here, with the button
                       // already restored by requestEnded.
                       if (window && root) window->setRootViewController(root);
                     },
                     [weak](const rx::Error& error) {
                       auto s = weak.lock();
                       if (!s) return;
                       ui::TopBarMessageOptions options;
                       options.durationSeconds = 2;
                       options.backgroundColor = ui::Color::rgb255(236, 77, 73);
                       ui::TopBarMessage::show(*s->view(), KWLNetworkingManager::errorMessage(error), options);
                       // The typed name is left in the field, so the user can tap again to retry.
                       s->requestEnded();
                     });
}

void KWLOptimizeUserViewController::closeAction() {
  view()->endEditing(true);
  dismissViewController(true);
}

void KWLOptimizeUserViewController::iconAction() {
  std::weak_ptr<KWLOptimizeUserViewController> weak = sharedAs<KWLOptimizeUserViewController>();
  std::shared_ptr<ui::ViewController> picker;
  // The callback lets the picker report that an upload has begun. A missing factory and one that
  // returns null end the same way: a warning in the log and nothing presented.
  if (avatarPickerFactory()) picker = avatarPickerFactory()([weak] {
      if (auto s = weak.lock()) s->uploadingAvatar();
    });
  if (!picker) {
    foundation::logWarning(kLog, "no avatar picker installed");
    return;
  }
  presentViewController(picker, true);
}

void KWLOptimizeUserViewController::uploadingAvatar() {
  // This text stays until avatarChanged has loaded the new picture.
  iconRemindLabel_->setText(KWLLocalizedString("正在上传头像..."));
}

// Handles the avatar notification, wherever it was posted from; null media is ignored. Media
// without a usable URL skips the picture but still brings up the notice below.
void KWLOptimizeUserViewController::avatarChanged(const KWLMedia* media) {
  if (!media) return;
  if (const auto url = media->imageURL(); url && !url->empty()) {
    std::weak_ptr<KWLOptimizeUserViewController> weak = sharedAs<KWLOptimizeUserViewController>();
    iconViewBtn_->setImageWithURL(*url, ui::ControlStates::Normal);
    // A load of its own, because its completion tells when to change the label. If it fails, the
    // label keeps its earlier text.
    ui::RemoteImage::load(*url, [weak](foundation::Result<std::shared_ptr<const ui::Image>> image) {
      auto s = weak.lock();
      if (!s || !image.ok()) return;
      s->iconRemindLabel_->setText(KWLLocalizedString("头像上传成功"));
    });
  }
  // Shown at once, without waiting for the picture to load.
  ui::AlertView::alert("", KWLLocalizedString("您的头像将进入审核状态，审核通过后将自动更新"), {},
                       KWLLocalizedString("确定"), {})
      ->show();
}
