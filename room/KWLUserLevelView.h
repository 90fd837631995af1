#pragma once
// A user's level tag: a short text ("LV 7", "系统") in 10-point bold on a yellow tag with
// corners of 2 points, always 30 points wide (a longer text is cut at the edges) and as
// high as its owner sets. The comment line builder keeps the shared one and renders it into
// the badge picture of each line: set the text and the height, then take the snapshot in
// the same main-queue turn. Main queue only.
#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace ui {
class Label;
}

class KWLUserLevelView : public ui::View {
 public:
  static constexpr double kWidth = 30;

  KWLUserLevelView();
  // The one tag that room lines are drawn with, made on first use.
  static KWLUserLevelView& shareInstance();

  ui::Label& levelLabel() { return *levelLabel_; }
  void setLevel(const std::string& level);
  const std::string& level() const;
  // The same as setLevel and level.
  void setText(const std::string& text) { setLevel(text); }
  const std::string& text() const { return level(); }
  // Sets the height and lays the tag out at once: its bounds are final on return.
  void setLevelHeight(double height);
  double levelHeight() const { return height_; }

  void layoutSubviews() override;

 private:
  std::shared_ptr<ui::Label> levelLabel_;
  double height_ = 0;
};
