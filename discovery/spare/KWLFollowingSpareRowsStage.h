#pragma once
// A gallery stage with the following feed's rows and strips that no screen shows: a live
// row, a shared-live row, and the "最近的直播" strip as a grid cell and as a table header
// (its tap says so in a top bar). Main queue only.
#include "app/ui/KWLBaseViewController.h"

class KWLFollowingSpareRowsStage : public KWLBaseViewController {
 public:
  void viewDidLoad() override;
};
