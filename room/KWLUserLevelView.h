#pragma once
// A user's level badge: a short text ("LV 7", "系统") on a rounded tag whose height the
// owner sets and whose width follows the text. The comment line builder keeps one and
// renders it into the badge image of each line. Main queue only.
#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace ui {
class Label;
}

class KWLUserLevelView : public ui::View {
 public:
  KWLUserLevelView();
  // The one badge view that room lines are drawn with.
  static KWLUserLevelView& shareInstance();

  void setText(const std::string& text);
  const std::string& text() const;
  // Sets the height; the width follows the text at a font of 3/4 of the height.
  void setLevelHeight(double height);

 private:
  void relayout();
  std::shared_ptr<ui::Label> label_;
  double height_ = 12;
};
