#pragma once
// The phone-number screen. In sign-in mode (type 1) a person signs in with a phone number
// and an SMS code: a returning user is dismissed to the sign-in screen, which shows the tab
// bar; a new user gets the first-login profile screen over this one. In binding mode (any
// other type) a signed-in user binds a number to the account, and the screen closes itself
// with the result. The send-code button counts 59 s down on the main run loop's clock after
// the server accepted a request. Sits in a navigation controller. Main queue only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "account/KWLCountryCodeViewController.h"
#include "app/ui/KWLBaseViewController.h"
#include "platform/foundation/Value.h"
#include "platform/ui/TextField.h"

class KWLLoginDelegate;
class KWLPhoneNumber;
namespace foundation {
class Timer;
}
namespace net {
struct HttpError;
}
namespace ui {
class ActivityIndicator;
class Button;
class Label;
class ScrollView;
}

class KWLPhoneNumberLoginViewController : public KWLBaseViewController, public KWLSelectCodeDelegate {
 public:
  static constexpr int kPhoneNumberFieldTag = 1111;
  static constexpr int kVerificationCodeFieldTag = 2222;
  static constexpr int kCountdownSeconds = 59;
  static constexpr unsigned long kTypeLogin = 1;
  static constexpr unsigned long kTypeBind = 2;

  KWLPhoneNumberLoginViewController();
  ~KWLPhoneNumberLoginViewController() override;

  unsigned long type() const { return type_; }
  void setType(unsigned long t) { type_ = t; }
  void setLoginDelegate(std::weak_ptr<KWLLoginDelegate> d) { loginDelegate_ = std::move(d); }
  bool showCloseButton() const { return showCloseButton_; }
  void setShowCloseButton(bool on) { showCloseButton_ = on; }
  void setBindComplete(std::function<void(bool bound)> block) { bindComplete_ = std::move(block); }
  void setBindCompletion(std::function<void(bool bound, std::shared_ptr<KWLPhoneNumber>)> block) {
    bindCompletion_ = std::move(block);
  }
  const std::function<void(bool bound, std::shared_ptr<KWLPhoneNumber>)>& bindCompletion() const {
    return bindCompletion_;
  }

  // The chosen calling-code record {"country", "code"}.
  foundation::Value countryCode() const;
  // The number a code was last sent to (empty before any).
  const std::string& callingCode() const { return callingCode_; }
  const std::string& lineNumber() const { return lineNumber_; }
  bool isSending() const { return isSending_; }
  bool isConfirming() const { return confirming_; }
  bool bindSuccess() const { return bindSuccess_; }

  ui::Button& countryCodeButton() { return *countryCodeButton_; }
  ui::Label& countryLabel() { return *countryLabel_; }
  ui::Label& countryCodeLabel() { return *countryCodeLabel_; }
  ui::TextField& phoneNumberTextField() { return *phoneNumberTextField_; }
  ui::Button& sendCodeButton() { return *sendCodeButton_; }
  ui::ActivityIndicator& codeActivity() { return *codeActivity_; }
  ui::TextField& verificationCodeTextField() { return *verificationCodeTextField_; }
  ui::Label& verificationErrorLabel() { return *verificationErrorLabel_; }
  ui::Button& confirmButton() { return *confirmButton_; }
  ui::ActivityIndicator& confirmActivity() { return *confirmActivity_; }

  void countryCodeButtonAction();
  void sendVerificationCodeAction();
  void confirmButtonAction();
  void backAction();
  void dismiss();

  void didSelectRowWithCountryCode(const foundation::Value& record) override;

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void willMoveToParentViewController(ui::ViewController* parent) override;
  void touchesBegan(const ui::TouchSet& touches) override;

 private:
  std::shared_ptr<KWLPhoneNumberLoginViewController> self();
  bool isLogin() const { return type_ == kTypeLogin; }
  void setupNavigationItems();
  void buildViews();
  void showCountryCode();
  void phoneNumberChanged();
  void verificationCodeChanged();
  void updateConfirmButton();
  void startCountdown();
  void countdownFired();
  void leaveSendingState();
  void login(const foundation::Value& parameters);
  void bind(const foundation::Value& parameters);
  void finishRequest();
  void closed();
  void showRedMessage(const std::string& text);

  unsigned long type_ = 0;
  std::weak_ptr<KWLLoginDelegate> loginDelegate_;
  bool showCloseButton_ = false;
  std::function<void(bool)> bindComplete_;
  std::function<void(bool, std::shared_ptr<KWLPhoneNumber>)> bindCompletion_;
  std::string country_, code_;
  std::string callingCode_, lineNumber_;
  bool isSending_ = false;
  bool bindSuccess_ = false;
  // A code was asked for from this screen: the sign-in names the number it went to.
  bool codeSentFromScreen_ = false;
  // A sign-in or binding request is under way; the confirm button waits for its answer.
  bool confirming_ = false;
  // The binding's completions have been told; they are told once.
  bool closedReported_ = false;
  int counter_ = 0;
  std::shared_ptr<foundation::Timer> countdown_;

  std::shared_ptr<ui::ScrollView> containerView_;
  std::shared_ptr<ui::View> countryCodeContainer_, phoneNumberContainer_, codeContainerView_, defaultBackgroundView_;
  std::shared_ptr<ui::Button> countryCodeButton_, sendCodeButton_, confirmButton_;
  std::shared_ptr<ui::Label> countryLabel_, countryCodeLabel_, verificationLabel_, verificationErrorLabel_;
  std::shared_ptr<ui::TextField> phoneNumberTextField_, verificationCodeTextField_;
  std::shared_ptr<ui::ActivityIndicator> codeActivity_, confirmActivity_;
};
