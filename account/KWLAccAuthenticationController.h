#pragma once
// The account verification screen "开播资格": the real-name and (when the server asks for
// it) video verification rows with their states, the Alipay binding row when the server
// offers it, and the server's notice line. A verification row opens that verification's
// next step: the real-name form or its status, the video recorder, or a message while
// the video is under review or done. Main queue only.
#include <functional>
#include <memory>

#include "account/KWLAccBindingsController.h"

class KWLAccAuthenticationController : public KWLAccBindingsController {
 public:
  using ScreenFactory = std::function<std::shared_ptr<ui::ViewController>(const KWLAccAuthenticationModel&)>;

  bool isPresent() const { return isPresent_; }
  void setIsPresent(bool on) { isPresent_ = on; }
  bool isShowCloseButton() const { return showCloseButton_; }
  void setShowCloseButton(bool on) { showCloseButton_ = on; }

  // Replaces the video recorder the video row presents (tests); null restores it.
  static void setVideoCertificateScreenFactory(ScreenFactory factory);

  void viewDidLoad() override;
  void updateDisplayInfo() override;
  void authenResponse(long tag) override;
  // The real-name row: the form again for an unapproved or failed certificate, else its
  // status.
  void realNameCertificate();

 private:
  bool isPresent_ = false;
  bool showCloseButton_ = false;
};
