#pragma once
// The chat input bar's one-line text field: its text, while shown and while edited, keeps
// 10 points from both sides. Main queue.
#include "platform/ui/TextField.h"

class KWLChatVCTextField : public ui::TextField {
 public:
  ui::Rect textRectForBounds(const ui::Rect& bounds) const override;
  ui::Rect editingRectForBounds(const ui::Rect& bounds) const override { return textRectForBounds(bounds); }
};
