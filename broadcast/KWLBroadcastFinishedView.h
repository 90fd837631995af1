#pragma once
// The summary card after a broadcast: "直播已结束", viewers, Tai notes and likes received
// (comma-grouped, "0" when missing) and the "好的" button. Main queue only.
#include <functional>
#include <memory>

#include "platform/ui/View.h"

namespace ui {
class Button;
class Label;
}  // namespace ui
class KWLBroadcast;

class KWLBroadcastFinishedView : public ui::View {
 public:
  static std::shared_ptr<KWLBroadcastFinishedView> broadcastFinishedView();
  KWLBroadcastFinishedView();

  void setBroadcast(const std::shared_ptr<KWLBroadcast>& broadcast);
  void setConfirmButtonResponse(std::function<void()> response) { confirmButtonResponse_ = std::move(response); }
  void confirm();

  ui::Label& viewerNumLabel() { return *viewerNum_; }
  ui::Label& revenueNumLabel() { return *revenueNum_; }
  ui::Label& receivedLikeNumLabel() { return *likeNum_; }
  ui::Button& confirmBtn() { return *confirmBtn_; }
  void layoutSubviews() override;

 private:
  void build();
  std::shared_ptr<ui::Label> endLabel_, viewerTitle_, viewerNum_, revenueTitle_, revenueNum_, likeTitle_, likeNum_;
  std::shared_ptr<ui::Button> confirmBtn_;
  std::function<void()> confirmButtonResponse_;
};
