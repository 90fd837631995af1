#include "account/KWLRenameViewController.h"

#include "platform/foundation/Json.h"

#include "app/core/KWLShellHooks.h"
#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "app/ui/UIImage+KWLAddition.h"
#include "models/app/KWLUser.h"
#include "network/KWLNetworkingManager.h"
#include "platform/net/HttpError.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TopBarMessage.h"
#include "platform/ui/Window.h"

namespace {
bool blank(const std::string& text) { return text.find_first_not_of(" \t\r\n\v\f") == std::string::npos; }
}  // namespace

KWLRenameViewController::KWLRenameViewController() = default;

void KWLRenameViewController::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  const double W = ui::Screen::main().bounds().width();
  std::weak_ptr<KWLRenameViewController> weak = sharedAs<KWLRenameViewController>();
  view()->setBackgroundColor(KWLConfig::defaultBackgroudColor());
  defaultBackgroundView_ = std::make_shared<ui::View>(view()->bounds());
  defaultBackgroundView_->setBackgroundColor(ui::Color::patternImage(ui::Image::named("bg-pattern")));
  view()->addSubview(defaultBackgroundView_);
  setTitle(KWLLocalizedString("请设置昵称"));

  textFieldBackgroundView_ = std::make_shared<ui::View>(ui::Rect{0, 84, W, 54});
  textFieldBackgroundView_->setBackgroundColor(ui::Color::whiteColor());
  usernameTextField_ = std::make_shared<ui::TextField>(ui::Rect{10, 0, W - 20, 54});
  usernameTextField_->setTextColor(KWLConfig::liveTitleColor());
  usernameTextField_->setTintColor(KWLConfig::liveTitleColor());
  usernameTextField_->setKeyboardAppearance(ui::KeyboardAppearance::Dark);
  usernameTextField_->setFont(KWLConfig::baseRegularFontWithSize(14));
  usernameTextField_->setPlaceholder(KWLLocalizedString("设置昵称"));
  usernameTextField_->setAccessibilityIdentifier("rename.username");
  usernameTextField_->addTextChangeObserver([weak](const std::string&) {
    if (auto s = weak.lock()) s->usernameChanged();
  });
  textFieldBackgroundView_->addSubview(usernameTextField_);
  view()->addSubview(textFieldBackgroundView_);

  const double rowBottom = textFieldBackgroundView_->frame().maxY();
  usernameRemindLabel_ = std::make_shared<ui::Label>(ui::Rect{10, rowBottom, W - 20, 30});
  usernameRemindLabel_->setTextAlignment(ui::TextAlignment::Left);
  usernameRemindLabel_->setFont(KWLConfig::baseRegularFontWithSize(10));
  usernameRemindLabel_->setTextColor(KWLConfig::fieldLabelColor());
  usernameRemindLabel_->setText(KWLLocalizedString("昵称只允许字符、下划线、数字，长度在2~20之间"));
  view()->addSubview(usernameRemindLabel_);

  confirmButton_ = std::make_shared<ui::Button>(ui::Rect{10, usernameRemindLabel_->frame().maxY() + 20, W - 20, 40});
  confirmButton_->setBackgroundColor(KWLConfig::defaultTintColor());
  confirmButton_->setTitle(KWLLocalizedString("完成"));
  confirmButton_->titleLabel().setFont(KWLConfig::baseRegularFontWithSize(12));
  confirmButton_->setTitleColor(KWLConfig::defaultWhiteColor());
  confirmButton_->layer().setCornerRadius(20);
  confirmButton_->setClipsToBounds(true);
  confirmButton_->setBackgroundImage(kwl_createImageWithColor(ui::Color::rgb255(221, 76, 53)),
                                     ui::ControlStates::Highlighted);
  confirmButton_->setUserInteractionEnabled(false);
  confirmButton_->setAlpha(0.6);
  confirmButton_->setAccessibilityIdentifier("rename.confirm");
  activityView_ = std::make_shared<ui::ActivityIndicator>(ui::ActivityIndicatorStyle::White);
  activityView_->setFrame({20, 8, 20, 20});
  confirmButton_->addSubview(activityView_);
  confirmButton_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto s = weak.lock()) s->confirmAction();
  });
  view()->addSubview(confirmButton_);
}

void KWLRenameViewController::touchesBegan(const ui::TouchSet&) {
  if (isViewLoaded()) view()->endEditing(true);
}

// Emptiness is judged from the text after the edit, so deleting the first character of a
// longer nickname keeps the button usable.
void KWLRenameViewController::usernameChanged() {
  const bool filled = !usernameTextField_->text().empty();
  confirmButton_->setUserInteractionEnabled(filled);
  confirmButton_->setAlpha(filled ? 1 : 0.6);
}

void KWLRenameViewController::requestEnded() {
  activityView_->stopAnimating();
  confirmButton_->setTitle(KWLLocalizedString("完成"));
  confirmButton_->setUserInteractionEnabled(true);
}

void KWLRenameViewController::confirmAction() {
  const std::string text = usernameTextField_->text();
  if (blank(text)) return;
  view()->endEditing(true);
  activityView_->startAnimating();
  confirmButton_->setTitle(KWLLocalizedString("发送中"));
  confirmButton_->setUserInteractionEnabled(false);
  std::weak_ptr<KWLRenameViewController> weak = sharedAs<KWLRenameViewController>();
  KWLNetworkingManager::postRequestWithPath(
      "/api/v4/updateMe", foundation::Value{{"username", text}},
      [weak](const foundation::Value& reply) {
        auto s = weak.lock();
        if (!s) return;
        auto user = KWLBaseModel::objectWithKeyValues<KWLUser>(foundation::findPath(reply, "data.me"));
        if (user) {
          KWLUtility::loginSucess(user);
          KWLUtility::setCurrentUser(user);
        }
        s->requestEnded();
        auto* window = ui::Application::shared().keyWindow();
        auto root = KWLShellHooks::makeRootScreen();
        if (user && window && root) window->setRootViewController(root);
      },
      [weak](const net::HttpError& error) {
        auto s = weak.lock();
        if (!s) return;
        ui::TopBarMessageOptions options;
        options.durationSeconds = 2;
        ui::TopBarMessage::show(*s->view(), KWLNetworkingManager::errorMessage(error), options);
        s->requestEnded();
      });
}
