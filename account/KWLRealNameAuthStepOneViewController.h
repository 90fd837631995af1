#pragma once
// First step of the real-name form: name, credential type and number. "下一步" is usable
// while all three are given and no check is under way; the server checks them before the
// first photo step opens.
// Main queue only.
#include "account/KWLRealNameAuthenticationViewController.h"

class KWLRealNameAuthStepOneViewController : public KWLRealNameAuthenticationViewController {
 public:
  using KWLRealNameAuthenticationViewController::KWLRealNameAuthenticationViewController;
  void viewDidLoad() override;
  void nextAction();
  bool isValidating() const { return validating_; }

 private:
  void updateNextButton();
  bool validating_ = false;
};
