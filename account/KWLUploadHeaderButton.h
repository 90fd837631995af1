#pragma once
// The circular avatar button of the first-login profile: pressed, it shows a grey disc
// (210, 210, 210) instead of the usual highlight. Main thread only.
#include "platform/ui/Button.h"

class KWLUploadHeaderButton : public ui::Button {
 public:
  using ui::Button::Button;
  void setHighlighted(bool highlighted) override;
};
