#pragma once
// The "最近的直播" strip as a table header: a full-width button holding the strip's
// content, a tap callback, and a divider line at the bottom. Main queue only.
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/Button.h"

class KWLRecentBroadcastersStrip;
class KWLUser;

// A button whose background is the cell highlight colour while it is touched.
class KWLPrimaryHeaderViewButton : public ui::Button {
 public:
  void setHighlighted(bool highlighted) override;
};

class KWLPrimaryTableHeaderView : public ui::View {
 public:
  explicit KWLPrimaryTableHeaderView(const ui::Rect& frame, std::function<void()> clickAction = {});
  ~KWLPrimaryTableHeaderView() override;

  void recentCellUsers(const std::vector<std::shared_ptr<KWLUser>>* users);
  KWLPrimaryHeaderViewButton& containerButton() { return *containerButton_; }
  ui::View& lineView() { return *lineView_; }
  KWLRecentBroadcastersStrip& strip() { return *strip_; }

  void layoutSubviews() override;

 private:
  std::function<void()> clickAction_;
  std::shared_ptr<KWLPrimaryHeaderViewButton> containerButton_;
  std::shared_ptr<ui::View> lineView_;
  std::unique_ptr<KWLRecentBroadcastersStrip> strip_;
};
