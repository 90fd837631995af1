#pragma once
// A gallery stage with the following photo card in its three states — normal (with an
// unread-comment badge and likes), about to be destroyed (dimmed), and being destroyed
// (blinking "即将销毁") — on a four-column grid; a tap pops a new card in. Main queue only.
#include "app/ui/KWLBaseViewController.h"

class KWLPhotoFollowingCardsStage : public KWLBaseViewController {
 public:
  void viewDidLoad() override;
};
