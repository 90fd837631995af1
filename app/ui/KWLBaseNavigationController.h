#pragma once
// The navigation base for screens presented modally: portrait only, no autorotation.
// Main thread only.
#include "platform/ui/NavigationController.h"

class KWLBaseNavigationController : public ui::NavigationController {
 public:
  using ui::NavigationController::NavigationController;
  ui::InterfaceOrientationMask supportedInterfaceOrientations() const override {
    return ui::InterfaceOrientations::Portrait;
  }
  bool shouldAutorotate() const override { return false; }
  virtual bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) const { return false; }
};
