#pragma once
// The broadcaster's room detail panel (197 points): title, online and watched counts, likes,
// the viewer strip, a camera button (switch cameras; 1.5 s between switches; its picture
// shows when an external camera is the source) and a share button. The two buttons report
// action 1 (camera) and 2 (share) to `detailButtonTouchDown`. Main queue only.
#include <functional>
#include <memory>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "room/KWLBDBaseView.h"

class KWLBDBroadcasterView : public KWLBDBaseView {
 public:
  static constexpr double kHeight = 197;
  static constexpr double kCameraHoldSeconds = 1.5;
  enum Action : unsigned long { cameraAction = 1, shareAction = 2 };

  static std::shared_ptr<KWLBDBroadcasterView> broadcastDetailBroadcasterView();

  void setDetailButtonTouchDown(std::function<void(unsigned long)> f) { detailButtonTouchDown_ = std::move(f); }
  void updateInfoWithBroadcast(const std::shared_ptr<KWLBroadcast>& broadcast) override;
  void changeForeCamera();
  void shareBroadcast();
  void goProEnable(bool enable);

  ui::Button& foreCameraBtn() { return *foreCameraBtn_; }
  ui::Button& shareBroadcastBtn() { return *shareBroadcastBtn_; }
  ui::Label& likeNumLabel() { return *likeNumLabel_; }
  ui::Label& viewedNumLabel() { return *viewedNumLabel_; }
  ui::Label& broadcastTitleLabel() { return *broadcastTitleLabel_; }

  void layoutSubviews() override;

 private:
  void awakeFromNib();

  std::shared_ptr<ui::Button> foreCameraBtn_, shareBroadcastBtn_;
  std::shared_ptr<ui::Label> likeNumLabel_, viewedNumLabel_, broadcastTitleLabel_;
  std::function<void(unsigned long)> detailButtonTouchDown_;
};
