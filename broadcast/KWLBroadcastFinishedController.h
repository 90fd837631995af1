#pragma once
// The summary shown after a started broadcast ends: a dark blurred backdrop with the summary
// card centred, presented over full screen; "好的" dismisses it. The backdrop blurs the last
// picture of the live screen's preview when it is given one (a Gaussian on the CPU), under
// the dark blur view that also blurs whatever lies beneath. Main queue only.
#include <memory>

#include "app/ui/KWLBaseViewController.h"

class KWLBroadcast;
namespace ui {
class Button;
class Image;
class ImageView;
}  // namespace ui
class KWLBroadcastFinishedView;

class KWLBroadcastFinishedController : public KWLBaseViewController {
 public:
  explicit KWLBroadcastFinishedController(std::shared_ptr<KWLBroadcast> broadcast = nullptr);

  void setBroadcast(std::shared_ptr<KWLBroadcast> broadcast) { broadcast_ = std::move(broadcast); }
  const std::shared_ptr<KWLBroadcast>& broadcast() const { return broadcast_; }
  const std::shared_ptr<KWLBroadcastFinishedView>& balanceMainView() const { return card_; }
  // Opens the share sheet for the ended broadcast.
  const std::shared_ptr<ui::Button>& shareButton() const { return shareButton_; }
  // The last picture of the broadcast, set before the view loads.
  void setLastPicture(std::shared_ptr<const ui::Image> picture) { lastPicture_ = std::move(picture); }
  // The blurred picture the backdrop shows (null without a last picture).
  std::shared_ptr<const ui::Image> blurredPicture() const;
  static constexpr double kBlurSigmaPixels = 14;
  // A copy of `picture` blurred with a Gaussian of `sigma` pixels; null for an empty one.
  static std::shared_ptr<const ui::Image> blurredCopy(const ui::Image& picture, double sigma);

  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;

 private:
  std::shared_ptr<KWLBroadcast> broadcast_;
  std::shared_ptr<KWLBroadcastFinishedView> card_;
  std::shared_ptr<ui::View> maskView_;
  std::shared_ptr<const ui::Image> lastPicture_;
  std::shared_ptr<ui::ImageView> pictureView_;
  std::shared_ptr<ui::Button> shareButton_;
};
