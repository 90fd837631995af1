/*
 * Plays one gift combo as a card on a lane: it slides in, counts up with a pop and a sound for
 * each step, holds, slides out and reports that the lane is free. show() starts a chain of
 * animation completions and delayed calls that runs through comboStep, finish and dismiss. The
 * steps of the chain carry the run number taken in show() and give up when it is no longer the
 * current one, so a card can be shown again while callbacks of its former run are still pending.
 * They hold the card weakly, so a card that is gone simply ends its chain.
 */
#include "gifts/KWLGiftDanmakuCell.h"

#include "app/core/KWLUtility.h"
#include "gifts/KWLGiftDanmakuComboLabel.h"
#include "gifts/KWLGiftIcon.h"
#include "models/app/KWLUser.h"
#include "models/gifts/KWLGift.h"
#include "models/gifts/KWLGiftComboTask.h"
#include "models/room/KWLVoteOption.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "room/KWLRoomSound.h"

namespace {

// Used when the gift names no duration, or one that is zero or less.
constexpr double kDefaultComboSeconds = 0.5;
constexpr double kDefaultStaySeconds = 1.5;
constexpr double kSoundDelaySeconds = 0.12;

// Keyframes that follow one another: each entry runs over [start, start + length).
struct Phase {
  // Both are fractions of the whole animation, not seconds: {0.4, 0.3} runs from 40 to 70 percent
  // of it.
  double start, length;
  ui::AffineTransform to;
};

void runPhases(ui::View& view, double seconds, std::initializer_list<Phase> phases,
               std::function<void(bool)> completion) {
  // The phases are copied because the array behind an initializer_list ends with the caller's
  // statement, while the block may keep its list longer. The view is held by a bare pointer and
  // must outlive the block; callers pass the cell or a view it owns.
  std::vector<Phase> list(phases);
  ui::View* target = &view;
  ui::View::animateKeyframes(
      seconds, 0, ui::AnimationOption::None,
      [target, list] {
        for (const Phase& p : list) ui::View::addKeyframe(p.start, p.length, [target, p] { target->setTransform(p.to); });
      },
      std::move(completion));
}

}  // namespace

KWLGiftDanmakuCell::KWLGiftDanmakuCell(const ui::Rect& frame) : ui::View(frame) { buildSubviews(); }

KWLGiftDanmakuCell::~KWLGiftDanmakuCell() {
  // Without this a sound begun by the card could go on playing after the card is gone.
  if (soundID_) kwl_stopRoomSound(*soundID_);
}

std::shared_ptr<KWLGiftDanmakuCell> KWLGiftDanmakuCell::giftDanmakuCell() {
  return std::make_shared<KWLGiftDanmakuCell>(ui::Rect{0, 0, kWidth, kHeight});
}

// The card: a dark capsule 44 points high with the avatar at its left end, the name and the
// gift's text, the gift's icon at its right end and the counter beside it; under the capsule
// the row of the custom-gift mark, the note and the vote badge.
void KWLGiftDanmakuCell::buildSubviews() {
  backdrop_ = std::make_shared<ui::View>(ui::Rect{0, 0, 180, 44});
  backdrop_->setBackgroundColor(ui::Color::rgb255(0, 0, 0, 0.35));
  backdrop_->layer().setCornerRadius(22);
  backdrop_->setUserInteractionEnabled(false);
  addSubview(backdrop_);
  userIconImageView_ = std::make_shared<ui::ImageView>(ui::Rect{2, 2, 40, 40});
  userIconImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
  userIconImageView_->setClipsToBounds(true);
  userIconImageView_->layer().setCornerRadius(20);
  userIconImageView_->layer().setBorderWidth(1);
  userIconImageView_->layer().setBorderColor(ui::Color::rgb255(255, 210, 0));
  // The icon ends flush with the capsule, 136 + 44 = 180. The texts run from 48 to 134, between
  // avatar and icon, and the counter starts at 182, just outside.
  giftImageView_ = std::make_shared<ui::ImageView>(ui::Rect{136, 0, 44, 44});
  giftImageView_->setContentMode(ui::ContentMode::ScaleAspectFit);
  addSubview(userIconImageView_);
  addSubview(giftImageView_);
  userNameLabel_ = std::make_shared<ui::Label>(ui::Rect{48, 5, 86, 18});
  giftDescriptionLabel_ = std::make_shared<ui::Label>(ui::Rect{48, 23, 86, 16});
  userNameLabel_->setFont(ui::Font::boldSystemFont(13));
  giftDescriptionLabel_->setFont(ui::Font::systemFont(11));
  userNameLabel_->setTextColor(ui::Color::whiteColor());
  giftDescriptionLabel_->setTextColor(ui::Color::rgb255(255, 210, 0));
  addSubview(userNameLabel_);
  addSubview(giftDescriptionLabel_);
  giftComboCountLabel_ = std::make_shared<KWLGiftDanmakuComboLabel>(ui::Rect{182, 2, 53, 40});
  giftComboCountLabel_->setFont(ui::Font::boldSystemFont(24));
  giftComboCountLabel_->setTextColor(ui::Color::rgb255(255, 168, 0));
  giftComboCountLabel_->setShadowColor(ui::Color::rgb255(150, 60, 0, 0.8));
  addSubview(giftComboCountLabel_);
  customGiftLogo_ = std::make_shared<ui::ImageView>(ui::Rect{48, 48, 16, 16});
  customGiftLogo_->setImage(ui::Image::named("gift_custom_logo"));
  customGiftNote_ = std::make_shared<ui::Button>(ui::Rect{68, 46, 112, 20});
  customGiftNote_->titleLabel().setFont(ui::Font::systemFont(11));
  customGiftNote_->titleLabel().setLineBreakMode(ui::LineBreakMode::TruncatingTail);
  customGiftNote_->setTitleColor(ui::Color::whiteColor());
  customGiftNote_->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Left);
  customGiftNote_->setContentEdgeInsets({0, 6, 0, 6});
  customGiftNote_->setBackgroundColor(ui::Color::rgb255(142, 92, 246, 0.6));
  customGiftNote_->layer().setCornerRadius(10);
  voteButton_ = std::make_shared<ui::Button>(ui::Rect{12, 45, 20, 20});
  const std::shared_ptr<ui::View> marks[] = {customGiftLogo_, customGiftNote_, voteButton_};
  for (const auto& mark : marks) {
    // The marks stay hidden until fillMarks finds something to show in them.
    mark->setHidden(true);
    addSubview(mark);
  }
  // The sender's touch area: the avatar and the name.
  userTouchedButton_ = std::make_shared<ui::Button>(ui::Rect{0, 0, 134, 44});
  // The task is read at the moment of the tap, so a card used again reports its present sender.
  // Before the first task, or without a sender, the tap does nothing.
  userTouchedButton_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) {
    if (userTouched_ && task_ && task_->giftSender()) userTouched_(task_->giftSender());
  });
  addSubview(userTouchedButton_);
  setBackgroundColor(ui::Color::clearColor());
  // The card is invisible until show() and again after dismiss().
  setAlpha(0);
}

// The pause between the end of one pop and the start of the next step, so a full step lasts this
// long plus the pop itself.
double KWLGiftDanmakuCell::comboDuration() const {
  const double d = task_ && task_->gift() ? static_cast<float>(task_->gift()->giftAnimationDuration().value_or(0)) : 0;
  return d > 0 ? d : kDefaultComboSeconds;
}

const std::string& KWLGiftDanmakuCell::comboText() const { return giftComboCountLabel_->text(); }
const std::string& KWLGiftDanmakuCell::senderText() const { return userNameLabel_->text(); }
const std::string& KWLGiftDanmakuCell::giftText() const { return giftDescriptionLabel_->text(); }

// The task must not be null. A missing sender or gift leaves its text empty, which also clears
// what the former task had put there. The stop flag is reset too, or a stopped card would end its
// next combo before the first count.
void KWLGiftDanmakuCell::setTask(std::shared_ptr<KWLGiftComboTask> task) {
  task_ = std::move(task);
  stopCombo_ = false;
  userNameLabel_->setText(task_->giftSender() ? task_->giftSender()->userName().value_or("") : "");
  giftDescriptionLabel_->setText(task_->gift() ? task_->gift()->giftFullDescription().value_or("") : "");
  fillMarks();
}

// Starting again while a run is under way replaces that run's left block without calling it.
void KWLGiftDanmakuCell::show(std::shared_ptr<KWLGiftComboTask> task, std::function<void()> left) {
  setTask(std::move(task));
  left_ = std::move(left);
  animatingCombo_ = true;
  // From here on the callbacks of earlier runs find a different number and stop.
  const std::uint64_t run = ++run_;
  giftComboCountLabel_->setText("");
  setAlpha(1);
  // Slide in from the resting place left of the lane: 70 points too far, 20 short, home.
  const double w = bounds().width();
  std::weak_ptr<KWLGiftDanmakuCell> weak = weakAs<KWLGiftDanmakuCell>();
  // Each offset is measured from the resting place and not from the phase before it. Home is
  // therefore one full width, and dismiss() gets the card back with the identity transform.
  runPhases(*this, static_cast<float>(kSlideInSeconds),
            {{0, 0.4, ui::AffineTransform::translation(w + 70, 0)},
             {0.4, 0.3, ui::AffineTransform::translation(w - 20, 0)},
             {0.7, 0.3, ui::AffineTransform::translation(w, 0)}},
            [weak, run](bool) {
              // Counting starts whether or not the slide ran to its end; comboStep itself checks
              // that the run is still current.
              if (auto self = weak.lock()) self->comboStep(1, run);
            });
  // The nudge has its own timer beside the slide, so it needs its own check of the run.
  foundation::afterSeconds(kIconNudgeDelaySeconds, [weak, run] {
    auto self = weak.lock();
    if (self && run == self->run_) self->beginGiftIconAnimCompletion({});
  });
}

// The icon swings 20 points right, 10 left and back to its place. It ends on the identity
// transform, so the next nudge starts from the same spot. The completion may be empty.
void KWLGiftDanmakuCell::beginGiftIconAnimCompletion(std::function<void()> completion) {
  runPhases(*giftImageView_, static_cast<float>(kIconNudgeSeconds),
            {{0, 0.33, ui::AffineTransform::translation(20, 0)},
             {0.33, 0.33, ui::AffineTransform::translation(-10, 0)},
             {0.66, 0.33, ui::AffineTransform::identity()}},
            [completion = std::move(completion)](bool) {
              if (completion) completion();
            });
}

void KWLGiftDanmakuCell::fillMarks() {
  const auto& gift = task_->gift();
  const auto& sender = task_->giftSender();
  // No sender, no avatar address and an address that imageURL gives nothing for all lead to the
  // default picture.
  const auto avatar = sender && sender->avatarURL() ? KWLUtility::imageURL(*sender->avatarURL(), 1, 64, 80) : std::nullopt;
  if (avatar) {
    userIconImageView_->setImageWithURL(*avatar, ui::Image::named("default_user_icon"));
  } else {
    userIconImageView_->setImage(ui::Image::named("default_user_icon"));
  }
  kwl_setGiftIcon(*giftImageView_, gift.get(), 92);
  customGiftLogo_->setHidden(!gift || !gift->isCustomGift());
  const std::string& note = task_->note();
  // The title is cleared together with the hiding, so no note of an earlier task stays in the
  // button.
  customGiftNote_->setTitle(note.empty() ? std::nullopt : std::optional<std::string>(note));
  customGiftNote_->setHidden(note.empty());
  // Option A is 0 and option B is 1; another order number has no drawing of its own.
  const auto& option = task_->voteOption();
  voteButton_->setHidden(!option);
  // Without a vote option the method ends here, so work that every task needs has to stand above
  // this line.
  if (!option) return;
  const bool hans = KWLUtility::checkLanguageHans();
  // The order number picks the letter and the language picks the drawing: order 1 gives "vote_B"
  // when checkLanguageHans() is true and "vote_B_en" otherwise. A missing number becomes -1, which
  // leaves the visible button without an image.
  const std::int64_t order = option->optToNum().value_or(-1);
  const char* name = order == 0   ? (hans ? "vote_A" : "vote_A_en")
                     : order == 1 ? (hans ? "vote_B" : "vote_B_en")
                                  : nullptr;
  voteButton_->setImage(name ? ui::Image::named(name) : nullptr);
}

// One count of the combo; the next one is scheduled from the end of its pop. With a combo count of
// 3 the card shows "X 1", "X 2" and "X 3" and then finishes. A stop request is looked at only when
// a step begins, so a pop already running is completed first.
void KWLGiftDanmakuCell::comboStep(std::int64_t step, std::uint64_t run) {
  if (run != run_) return;
  if (stopCombo_) {
    finish(run);
    return;
  }
  auto& counter = *giftComboCountLabel_;
  counter.setText("X " + std::to_string(step));
  // Set outside the animation, so the pop starts from this scale and not from the full size the
  // last one ended on.
  counter.setTransform(counter.anchoredScale(kPopStartScale));
  const auto& gift = task_->gift();
  if (soundOn_ && gift && gift->giftSound()) {
    // A copy, because the card may hold another task by the time the delay is over.
    const std::string sound = *gift->giftSound();
    std::weak_ptr<KWLGiftDanmakuCell> weak = weakAs<KWLGiftDanmakuCell>();
    foundation::afterSeconds(kSoundDelaySeconds, [weak, sound] {
      auto self = weak.lock();
      if (!self) return;
      // The line's new sound cuts its previous one.
      if (self->soundID_) kwl_stopRoomSound(*self->soundID_);
      // The id is kept so that the next step and the destructor can stop this sound.
      self->soundID_ = kwl_playRoomSound(sound);
    });
  }
  // The pop: down to a fifth, up to one and a half, back to its size.
  std::weak_ptr<KWLGiftDanmakuCell> weak = weakAs<KWLGiftDanmakuCell>();
  runPhases(counter, static_cast<float>(kPopSeconds),
            {{0, 0.2, counter.anchoredScale(0.2)},
             {0.2, 0.4, counter.anchoredScale(1.5)},
             {0.6, 0.4, ui::AffineTransform::identity()}},
            [weak, step, run](bool) {
              auto self = weak.lock();
              if (!self || run != self->run_) return;
              // The count is read again after each pop, so a combo that grows in the meantime is
              // counted on to its new end. A count of 0 still shows "X 1", since the test comes
              // after the first pop.
              if (step >= self->task_->comboCount()) {
                self->finish(run);
                return;
              }
              foundation::afterSeconds(self->comboDuration(), [weak, step, run] {
                if (auto cell = weak.lock()) cell->comboStep(step + 1, run);
              });
            });
}

// Holds the card before it leaves. A stay of 2.5 holds it for 2.5 seconds; a missing, zero or
// negative one falls back to 1.5.
void KWLGiftDanmakuCell::finish(std::uint64_t run) {
  if (run != run_) return;
  const auto& gift = task_->gift();
  const float stay = gift && gift->giftStayDuration() ? static_cast<float>(*gift->giftStayDuration()) : 0;
  const double hold = stay > 0 ? stay : kDefaultStaySeconds;
  std::weak_ptr<KWLGiftDanmakuCell> weak = weakAs<KWLGiftDanmakuCell>();
  foundation::afterSeconds(hold, [weak, run] {
    auto self = weak.lock();
    if (!self || run != self->run_) return;
    // The counter is emptied before the slide, so the card leaves without its number.
    self->giftComboCountLabel_->setText("");
    self->dismiss(run);
  });
}

// Slide back out to the resting place; the line is free once the card is there.
void KWLGiftDanmakuCell::dismiss(std::uint64_t run) {
  std::weak_ptr<KWLGiftDanmakuCell> weak = weakAs<KWLGiftDanmakuCell>();
  ui::View::animate(
      kSlideOutSeconds, [weak] {
        if (auto self = weak.lock()) self->setTransform(ui::AffineTransform::identity());
      },
      [weak, run](bool) {
        auto cell = weak.lock();
        if (!cell || run != cell->run_) return;
        // The card is marked idle and hidden before the left block runs, so the block already
        // finds it free and may call show() on it at once.
        cell->animatingCombo_ = false;
        cell->setAlpha(0);
        // The block is moved into a local first: a show() from inside it assigns left_ again,
        // which would otherwise replace the function while it is running.
        if (auto left = std::move(cell->left_)) left();
      });
}
