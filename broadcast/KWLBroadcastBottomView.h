#pragma once
// A bar of six broadcaster buttons (microphone, information, reverse camera, vote, share,
// gift) with the tags 0 to 5. A tap inverts the tapped button's selected state and hands
// its tag to the handler, if one is set; what a tag means is the handler's business.
// Main queue only.
#include <functional>
#include <memory>

#include "platform/ui/View.h"

namespace ui {
class Button;
}

class KWLBroadcastBottomView : public ui::View {
 public:
  static constexpr double kHeight = 50;

  // A new bar with its six buttons.
  static std::shared_ptr<KWLBroadcastBottomView> bottomView();

  void bottomViewButtonClicked(std::function<void(long tag)> block) { responseClicked_ = std::move(block); }
  // The action of all six buttons.
  void buttonAction(ui::Button& button);

  ui::Button& microphoneButton() { return *buttons_[0]; }
  ui::Button& infoButton() { return *buttons_[1]; }
  ui::Button& reverseButton() { return *buttons_[2]; }
  ui::Button& voteButton() { return *buttons_[3]; }
  ui::Button& shareButton() { return *buttons_[4]; }
  ui::Button& giftButton() { return *buttons_[5]; }

  void layoutSubviews() override;

 private:
  KWLBroadcastBottomView();
  void awakeFromNib();

  std::shared_ptr<ui::Button> buttons_[6];
  std::function<void(long)> responseClicked_;
};
