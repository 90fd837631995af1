#pragma once
// One user's sponsors without a period as a single list screen: titled with the user's name
// followed by "的赞助人", with a close button when it was presented or a back button when it
// was pushed. Nothing in the app opens it; the gallery shows it. Main queue only.
#include <memory>

#include "discovery/ranks/KWLRankViewController.h"

class KWLMySponsorsViewModel;

class KWLMySponsorsViewController : public KWLRankViewController {
 public:
  explicit KWLMySponsorsViewController(std::shared_ptr<KWLMySponsorsViewModel> viewModel);

  void viewDidLoad() override;
  bool showCloseButton() const { return showCloseButton_; }
  void setShowCloseButton(bool show) { showCloseButton_ = show; }
  // Dismisses the presented screen, animated.
  void dismiss();
  // Pops the screen, animated.
  void backAction();

 private:
  bool showCloseButton_ = false;
};
