#pragma once
// The summary shown after a started broadcast ends: a dark backdrop with the summary card
// centred, presented over full screen; "好的" dismisses it. Main queue only.
#include <memory>

#include "app/ui/KWLBaseViewController.h"

class KWLBroadcast;
class KWLBroadcastFinishedView;

class KWLBroadcastFinishedController : public KWLBaseViewController {
 public:
  explicit KWLBroadcastFinishedController(std::shared_ptr<KWLBroadcast> broadcast = nullptr);

  void setBroadcast(std::shared_ptr<KWLBroadcast> broadcast) { broadcast_ = std::move(broadcast); }
  const std::shared_ptr<KWLBroadcast>& broadcast() const { return broadcast_; }
  const std::shared_ptr<KWLBroadcastFinishedView>& balanceMainView() const { return card_; }

  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;

 private:
  std::shared_ptr<KWLBroadcast> broadcast_;
  std::shared_ptr<KWLBroadcastFinishedView> card_;
  std::shared_ptr<ui::View> maskView_;
};
