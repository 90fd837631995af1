#pragma once
// A debug screen: the broadcaster's bottom bar alone at the bottom of an empty white
// screen; its taps only toggle the buttons. Main queue only.
#include <memory>

#include "platform/ui/ViewController.h"

class KWLBroadcastBottomView;

class TestViewController : public ui::ViewController {
 public:
  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;
  const std::shared_ptr<KWLBroadcastBottomView>& bottomView() const { return bottomView_; }

 private:
  std::shared_ptr<KWLBroadcastBottomView> bottomView_;
};
