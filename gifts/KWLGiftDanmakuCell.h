#pragma once
// One gift card of a gift line, 235 x 66 points: the sender's avatar and name, the gift's
// long text and icon, the outlined combo counter "X n" and, in the row under them, the
// custom-gift mark (custom gifts only), the task's note as a button (when it has one) and
// the badge of the vote option the gift was sent for. It rests just outside the lane's left
// edge, invisible, and its timeline from the moment a task is shown is:
//   slide in 0.7 s (overshoot 70 points, fall back 20 short, settle), the icon's nudge 0.28 s
//   after the start; combo step k at 0.7 + (k - 1) * (0.6 + comboDuration) s, each writing
//   "X k" with the counter's 0.6 s pop (and the gift's sound 0.12 s in when sounds are on);
//   after the last step a hold of the gift's stay (1.5 s when it has none); the counter
//   empties and the card slides back out in 0.25 s and is free again.
// Main queue only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/View.h"

class KWLGiftComboTask;
class KWLGiftDanmakuComboLabel;
class KWLUser;

namespace ui {
class Button;
class ImageView;
class Label;
}  // namespace ui

class KWLGiftDanmakuCell : public ui::View {
 public:
  static constexpr double kWidth = 235;
  static constexpr double kHeight = 66;
  static constexpr double kSlideInSeconds = 0.7;
  static constexpr double kIconNudgeDelaySeconds = 0.28;
  static constexpr double kIconNudgeSeconds = 0.4;
  static constexpr double kPopSeconds = 0.6;
  static constexpr double kPopStartScale = 5;
  static constexpr double kSlideOutSeconds = 0.25;

  explicit KWLGiftDanmakuCell(const ui::Rect& frame);
  // A card that goes away stops its sound.
  ~KWLGiftDanmakuCell() override;
  // A card of its full 235 x 66 size at the origin.
  static std::shared_ptr<KWLGiftDanmakuCell> giftDanmakuCell();

  // Shows the task and runs the timeline; `left` runs when the card has slid out.
  void show(std::shared_ptr<KWLGiftComboTask> task, std::function<void()> left);
  // Fills the card from the task (texts, pictures, marks) and clears the stop.
  void setTask(std::shared_ptr<KWLGiftComboTask> task);
  const std::shared_ptr<KWLGiftComboTask>& task() const { return task_; }
  bool animatingCombo() const { return animatingCombo_; }
  // A stopped card counts no further: it goes to its hold at its next step.
  void setStopCombo(bool stop) { stopCombo_ = stop; }
  bool stopCombo() const { return stopCombo_; }
  void setSoundOn(bool on) { soundOn_ = on; }
  double comboDuration() const;
  // Called with the sender when the avatar and name are touched.
  void setUserTouched(std::function<void(const std::shared_ptr<KWLUser>&)> block) { userTouched_ = std::move(block); }

  // The icon's nudge: 0.4 s, right 20 points, left 10, back.
  void beginGiftIconAnimCompletion(std::function<void()> completion);

  const std::string& comboText() const;
  const std::string& senderText() const;
  const std::string& giftText() const;
  const ui::ImageView& userIconImageView() const { return *userIconImageView_; }
  const ui::ImageView& giftImageView() const { return *giftImageView_; }
  const KWLGiftDanmakuComboLabel& giftComboCountLabel() const { return *giftComboCountLabel_; }
  const ui::ImageView& customGiftLogo() const { return *customGiftLogo_; }
  const ui::Button& customGiftNote() const { return *customGiftNote_; }
  const ui::Button& voteButton() const { return *voteButton_; }
  const ui::Button& userTouchedButton() const { return *userTouchedButton_; }

 private:
  void buildSubviews();
  void fillMarks();
  void comboStep(std::int64_t step, std::uint64_t run);
  void finish(std::uint64_t run);
  void dismiss(std::uint64_t run);

  std::shared_ptr<KWLGiftComboTask> task_;
  std::function<void()> left_;
  std::function<void(const std::shared_ptr<KWLUser>&)> userTouched_;
  bool animatingCombo_ = false;
  bool stopCombo_ = false;
  bool soundOn_ = false;
  std::uint64_t run_ = 0;  // a timeline of an earlier task does nothing
  std::optional<std::uint64_t> soundID_;  // the line's sound playing
  std::shared_ptr<ui::View> backdrop_;
  std::shared_ptr<ui::Label> userNameLabel_, giftDescriptionLabel_;
  std::shared_ptr<KWLGiftDanmakuComboLabel> giftComboCountLabel_;
  std::shared_ptr<ui::ImageView> userIconImageView_, giftImageView_, customGiftLogo_;
  std::shared_ptr<ui::Button> customGiftNote_, voteButton_, userTouchedButton_;
};
