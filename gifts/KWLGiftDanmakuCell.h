#pragma once
// One gift card of a gift line: the sender's name, the gift's long text and the combo
// counter "X n". Its timeline, from the moment a task is shown: slide in 0.7 s; combo step k
// at 0.7 + (k - 1) * (0.6 + comboDuration) s, each step writing "X k" (and playing the gift's
// sound when sounds are on); after the last step a hold of the gift's stay (1.5 s when it
// has none), then the counter empties and the card slides out in 0.25 s and is free again.
// Under the gift's text: the custom-gift mark (custom gifts only), the task's note as a
// button (when it has one) and, at the right, the badge of the vote option the gift was sent
// for. Main queue only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Timer.h"
#include "platform/ui/View.h"

class KWLGiftComboTask;

namespace ui {
class Button;
class ImageView;
class Label;
}  // namespace ui

class KWLGiftDanmakuCell : public ui::View {
 public:
  static constexpr double kSlideInSeconds = 0.7;
  static constexpr double kPopSeconds = 0.6;
  static constexpr double kSlideOutSeconds = 0.25;

  explicit KWLGiftDanmakuCell(const ui::Rect& frame);

  // Shows the task and runs the timeline; `left` runs when the card has slid out.
  void show(std::shared_ptr<KWLGiftComboTask> task, std::function<void()> left);
  const std::shared_ptr<KWLGiftComboTask>& task() const { return task_; }
  bool animatingCombo() const { return animatingCombo_; }
  // A stopped card counts no further: it goes to its hold at its next step.
  void setStopCombo(bool stop) { stopCombo_ = stop; }
  void setSoundOn(bool on) { soundOn_ = on; }
  double comboDuration() const;

  const std::string& comboText() const;
  const std::string& senderText() const;
  const std::string& giftText() const;
  const ui::ImageView& userIconImageView() const { return *userIconImageView_; }
  const ui::ImageView& giftImageView() const { return *giftImageView_; }
  const ui::ImageView& customGiftLogo() const { return *customGiftLogo_; }
  const ui::Button& customGiftNote() const { return *customGiftNote_; }
  const ui::Button& voteButton() const { return *voteButton_; }

 private:
  void fillMarks();
  void comboStep(std::int64_t step, std::uint64_t run);
  void finish(std::uint64_t run);

  std::shared_ptr<KWLGiftComboTask> task_;
  std::function<void()> left_;
  bool animatingCombo_ = false;
  bool stopCombo_ = false;
  bool soundOn_ = false;
  std::uint64_t run_ = 0;  // a timeline of an earlier task does nothing
  std::shared_ptr<ui::Label> userNameLabel_, giftDescriptionLabel_, giftComboCountLabel_;
  std::shared_ptr<ui::ImageView> userIconImageView_, giftImageView_, customGiftLogo_;
  std::shared_ptr<ui::Button> customGiftNote_, voteButton_;
  std::shared_ptr<foundation::Timer> pending_;
};
