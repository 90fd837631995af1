#pragma once
// A sign-in button with an activity indicator; a pressed button shows no fill.
// Main queue.
#include <memory>

#include "platform/ui/Button.h"

namespace ui {
class ActivityIndicator;
}

class KWLLoginButton : public ui::Button {
 public:
  explicit KWLLoginButton(const ui::Rect& frame);
  ui::ActivityIndicator& indicatorView() { return *indicator_; }
  void setHighlighted(bool highlighted) override;
  long loginType = 0;

 private:
  std::shared_ptr<ui::ActivityIndicator> indicator_;
};
