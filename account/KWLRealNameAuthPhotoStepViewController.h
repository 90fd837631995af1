#pragma once
// The three photo steps of the real-name form: the credential's front (step 2), its back
// (step 3) and the user holding it (step 4, which submits the form). Each asks the photo
// picker for one picture; a new step always starts with an empty slot. After a successful
// submission the flow closes (dismissed when it was presented on its own, else popped back
// to the screen that opened it) and the opener's block runs. Main queue only.
#include <memory>

#include "account/KWLRealNameAuthenticationViewController.h"

class KWLRealNameAuthPhotoStepViewController : public KWLRealNameAuthenticationViewController {
 public:
  explicit KWLRealNameAuthPhotoStepViewController(int step) : step_(step) {}
  int step() const { return step_; }

  void viewDidLoad() override;
  // The picker's choice: this step's photo.
  void selectedImage(std::shared_ptr<const ui::Image> image);
  void pictureAction();
  void deleteAction();
  void nextAction();

 private:
  std::shared_ptr<const ui::Image>& photo();
  void submit();
  void submissionEnded();
  int step_;
};

class KWLRealNameAuthStepTwoViewController : public KWLRealNameAuthPhotoStepViewController {
 public:
  KWLRealNameAuthStepTwoViewController() : KWLRealNameAuthPhotoStepViewController(2) {}
};
class KWLRealNameAuthStepThreeViewController : public KWLRealNameAuthPhotoStepViewController {
 public:
  KWLRealNameAuthStepThreeViewController() : KWLRealNameAuthPhotoStepViewController(3) {}
};
class KWLRealNameAuthStepFourViewController : public KWLRealNameAuthPhotoStepViewController {
 public:
  KWLRealNameAuthStepFourViewController() : KWLRealNameAuthPhotoStepViewController(4) {}
};
