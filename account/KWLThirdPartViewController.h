#pragma once
// The linked accounts screen "第三方账号": the bound phone number (its row opens the
// phone-binding screen) and the edition's two social networks with their bind buttons:
// Facebook and Twitter in the international edition, WeChat and Weibo in the others.
// Main queue only.
#include "account/KWLAccBindingsController.h"

class KWLThirdPartViewController : public KWLAccBindingsController {
 public:
  static constexpr double kTopInset = 20;

  void viewDidLoad() override;
  void updateDisplayInfo() override;
  void authenResponse(long tag) override;

 protected:
  double extraTopInset() const override { return kTopInset; }
};
