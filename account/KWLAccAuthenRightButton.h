#pragma once
// The bind button of a linked-account row: "未绑定" in red with a red border while the
// account is not bound, "已绑定" in the title colour without a border once it is (the
// selected state means bound). Main queue only.
#include "platform/ui/Button.h"

class KWLAccAuthenRightButton : public ui::Button {
 public:
  explicit KWLAccAuthenRightButton(const ui::Rect& frame = {});
  void setSelected(bool selected) override;
};
