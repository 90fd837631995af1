#pragma once
// The sign-in screen, the window's root whenever nobody is signed in. It offers the phone
// number and the social networks (WeChat only when installed; the international edition
// Facebook and phone; while in review only the methods the server named), the server's
// tips, the privacy page and, in Simplified Chinese, a Moments share after a WeChat
// sign-in. A successful sign-in stores the session and makes a new root tab bar the root.
// Main queue only.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/ui/KWLBaseViewController.h"
#include "platform/foundation/Value.h"
#include "platform/net/HttpError.h"
#include "platform/ui/Geometry.h"

class KWLLoginButton;
namespace ui {
class Button;
class ImageView;
class Label;
}

// Written after a successful sign-in.
inline constexpr const char* QTXFirstLogin = "QTXFirstLogin";

class KWLLoginDelegate {
 public:
  virtual ~KWLLoginDelegate() = default;
  virtual void loginSuccess() = 0;
};

class KWLLoginViewController : public KWLBaseViewController, public KWLLoginDelegate {
 public:
  static constexpr double kButtonWidth = 180;
  static constexpr double kButtonHeight = 45;
  static inline const std::vector<double> kButtonY{0, 55, 160, 215, 270};

  KWLLoginViewController();

  // The factory of the phone-number sign-in screen (given this screen as its delegate),
  // installed by the application shell. Without a screen the button says in a top message
  // that phone sign-in is not available.
  static void setPhoneLoginScreenFactory(
      std::function<std::shared_ptr<ui::ViewController>(std::weak_ptr<KWLLoginDelegate>)> factory);

  void loginSuccess() override;
  void loginWithType(std::int64_t type);
  void postRequestWithType(std::int64_t type, const foundation::Value& parameters);
  void startAnimating();
  void stopAnimating();
  bool isWXInstalled() const;
  static int showButtonsCount() { return 2; }

  void weiboLogin() { loginWithType(2); }
  void wechatLogin() { loginWithType(3); }
  void facebookLogin() { loginWithType(5); }
  void twitterLogin() { loginWithType(6); }
  void phoneLogin(ui::Button& sender);
  void showPrivacyPolicy();
  void showMoreLogin();

  // The sign-in types of the buttons in panel order (2, 3, 5, 6 social; 8 phone).
  std::vector<std::int64_t> loginButtonTypes() const;
  const std::vector<std::shared_ptr<KWLLoginButton>>& loginButtons();
  KWLLoginButton* buttonForType(std::int64_t type) const;
  ui::Button& showMoreButton() { return *showMoreButton_; }
  ui::Button& shareWeiboButton();
  ui::Label& tipsLabel() { return *tipsLabel_; }
  ui::ImageView& logoView() { return *logoView_; }
  ui::View& animationView() { return *animationView_; }
  ui::View& bottomMaskView() { return *bottomMaskView_; }
  ui::Button* privacyPolicyButton() { return privacyPolicyButton_.get(); }
  double animationViewHeight() const { return animationViewHeight_; }
  double bottomMaskViewHeight() const { return bottomMaskViewHeight_; }
  std::int64_t shareType() const { return shareType_; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

 private:
  std::shared_ptr<KWLLoginViewController> self();
  void buildButtonList();
  void refreshTips();
  void showError(const std::string& text);
  void signInFinished();

  std::vector<std::shared_ptr<KWLLoginButton>> loginButtons_;
  bool buttonsBuilt_ = false;
  std::shared_ptr<ui::View> animationView_;
  std::shared_ptr<ui::Label> tipsLabel_;
  std::shared_ptr<ui::ImageView> logoView_;
  std::shared_ptr<ui::View> bottomMaskView_;
  std::shared_ptr<ui::Button> showMoreButton_;
  std::shared_ptr<ui::ImageView> showMoreImageView_;
  std::shared_ptr<ui::Button> privacyPolicyButton_;
  std::shared_ptr<ui::Button> shareWeiboButton_;
  double animationViewHeight_ = 0;
  double bottomMaskViewHeight_ = 0;
  ui::Point logoViewOriginCenter_, animationViewOriginCenter_;
  std::int64_t shareType_ = 0;
};
