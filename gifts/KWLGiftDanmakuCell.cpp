#include "gifts/KWLGiftDanmakuCell.h"

#include "app/core/KWLUtility.h"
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

constexpr double kDefaultComboSeconds = 0.5;
constexpr double kDefaultStaySeconds = 1.5;
constexpr double kSoundDelaySeconds = 0.12;

}  // namespace

KWLGiftDanmakuCell::KWLGiftDanmakuCell(const ui::Rect& frame) : ui::View(frame) {
  const double w = frame.width();
  // Avatar at the left, the gift's icon between the texts and the counter.
  userIconImageView_ = std::make_shared<ui::ImageView>(ui::Rect{4, 4, 36, 36});
  userIconImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
  userIconImageView_->setClipsToBounds(true);
  userIconImageView_->layer().setCornerRadius(18);
  giftImageView_ = std::make_shared<ui::ImageView>(ui::Rect{w * 0.62 - 36, 4, 32, 32});
  giftImageView_->setContentMode(ui::ContentMode::ScaleAspectFit);
  addSubview(userIconImageView_);
  addSubview(giftImageView_);
  userNameLabel_ = std::make_shared<ui::Label>(ui::Rect{44, 4, w * 0.62 - 82, 16});
  giftDescriptionLabel_ = std::make_shared<ui::Label>(ui::Rect{44, 22, w * 0.62 - 82, 14});
  giftComboCountLabel_ = std::make_shared<ui::Label>(ui::Rect{w * 0.62, 4, w * 0.38, 32});
  userNameLabel_->setFont(ui::Font::boldSystemFont(13));
  giftDescriptionLabel_->setFont(ui::Font::systemFont(10));
  userNameLabel_->setTextColor(ui::Color::whiteColor());
  giftDescriptionLabel_->setTextColor(ui::Color::rgb255(255, 210, 0));
  giftComboCountLabel_->setTextColor(ui::Color::rgb255(255, 210, 0));
  for (const auto& label : {userNameLabel_, giftDescriptionLabel_, giftComboCountLabel_}) addSubview(label);
  // The bottom row: mark, note (as wide as the room left of the counter), badge in the corner.
  customGiftLogo_ = std::make_shared<ui::ImageView>(ui::Rect{44, 42, 16, 16});
  customGiftLogo_->setImage(ui::Image::named("gift_custom_logo"));
  customGiftNote_ = std::make_shared<ui::Button>(ui::Rect{64, 40, w * 0.62 - 68, 20});
  customGiftNote_->titleLabel().setFont(ui::Font::systemFont(11));
  customGiftNote_->titleLabel().setLineBreakMode(ui::LineBreakMode::TruncatingTail);
  customGiftNote_->setTitleColor(ui::Color::whiteColor());
  customGiftNote_->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Left);
  customGiftNote_->setContentEdgeInsets({0, 6, 0, 6});
  customGiftNote_->setBackgroundColor(ui::Color::rgb255(142, 92, 246, 0.6));
  customGiftNote_->layer().setCornerRadius(10);
  voteButton_ = std::make_shared<ui::Button>(ui::Rect{w - 30, 38, 26, 26});
  const std::shared_ptr<ui::View> marks[] = {customGiftLogo_, customGiftNote_, voteButton_};
  for (const auto& mark : marks) {
    mark->setHidden(true);
    addSubview(mark);
  }
  setBackgroundColor(ui::Color::rgb255(0, 0, 0, 0.35));
  setAlpha(0);
}

double KWLGiftDanmakuCell::comboDuration() const {
  const double d = task_ && task_->gift() ? static_cast<float>(task_->gift()->giftAnimationDuration().value_or(0)) : 0;
  return d > 0 ? d : kDefaultComboSeconds;
}

const std::string& KWLGiftDanmakuCell::comboText() const { return giftComboCountLabel_->text(); }
const std::string& KWLGiftDanmakuCell::senderText() const { return userNameLabel_->text(); }
const std::string& KWLGiftDanmakuCell::giftText() const { return giftDescriptionLabel_->text(); }

void KWLGiftDanmakuCell::show(std::shared_ptr<KWLGiftComboTask> task, std::function<void()> left) {
  task_ = std::move(task);
  left_ = std::move(left);
  stopCombo_ = false;
  animatingCombo_ = true;
  const std::uint64_t run = ++run_;
  userNameLabel_->setText(task_->giftSender() ? task_->giftSender()->userName().value_or("") : "");
  giftDescriptionLabel_->setText(task_->gift() ? task_->gift()->giftFullDescription().value_or("") : "");
  giftComboCountLabel_->setText("");
  fillMarks();
  setAlpha(1);
  std::weak_ptr<KWLGiftDanmakuCell> weak = weakAs<KWLGiftDanmakuCell>();
  pending_ = foundation::afterSeconds(kSlideInSeconds, [weak, run] {
    if (auto self = weak.lock()) self->comboStep(1, run);
  });
}

void KWLGiftDanmakuCell::fillMarks() {
  const auto& gift = task_->gift();
  const auto& sender = task_->giftSender();
  const auto avatar = sender && sender->avatarURL() ? KWLUtility::imageURL(*sender->avatarURL(), 1, 64, 80) : std::nullopt;
  if (avatar) {
    userIconImageView_->setImageWithURL(*avatar, ui::Image::named("default_user_icon"));
  } else {
    userIconImageView_->setImage(ui::Image::named("default_user_icon"));
  }
  kwl_setGiftIcon(*giftImageView_, gift.get(), 92);
  customGiftLogo_->setHidden(!gift || !gift->isCustomGift());
  const std::string& note = task_->note();
  customGiftNote_->setTitle(note.empty() ? std::nullopt : std::optional<std::string>(note));
  customGiftNote_->setHidden(note.empty());
  // Option A is 0 and option B is 1; another order number has no drawing of its own.
  const auto& option = task_->voteOption();
  voteButton_->setHidden(!option);
  if (!option) return;
  const bool hans = KWLUtility::checkLanguageHans();
  const std::int64_t order = option->optToNum().value_or(-1);
  const char* name = order == 0   ? (hans ? "vote_A" : "vote_A_en")
                     : order == 1 ? (hans ? "vote_B" : "vote_B_en")
                                  : nullptr;
  voteButton_->setImage(name ? ui::Image::named(name) : nullptr);
}

void KWLGiftDanmakuCell::comboStep(std::int64_t step, std::uint64_t run) {
  if (run != run_) return;
  if (stopCombo_) {
    finish(run);
    return;
  }
  giftComboCountLabel_->setText("X " + std::to_string(step));
  const auto& gift = task_->gift();
  if (soundOn_ && gift && gift->giftSound()) {
    const std::string sound = *gift->giftSound();
    foundation::afterSeconds(kSoundDelaySeconds, [sound] { kwl_playRoomSound(sound); });
  }
  std::weak_ptr<KWLGiftDanmakuCell> weak = weakAs<KWLGiftDanmakuCell>();
  if (step >= task_->comboCount()) {
    pending_ = foundation::afterSeconds(kPopSeconds, [weak, run] {
      if (auto self = weak.lock()) self->finish(run);
    });
    return;
  }
  pending_ = foundation::afterSeconds(kPopSeconds + comboDuration(), [weak, step, run] {
    if (auto self = weak.lock()) self->comboStep(step + 1, run);
  });
}

void KWLGiftDanmakuCell::finish(std::uint64_t run) {
  if (run != run_) return;
  const auto& gift = task_->gift();
  const float stay = gift && gift->giftStayDuration() ? static_cast<float>(*gift->giftStayDuration()) : 0;
  const double hold = stay > 0 ? stay : kDefaultStaySeconds;
  std::weak_ptr<KWLGiftDanmakuCell> weak = weakAs<KWLGiftDanmakuCell>();
  pending_ = foundation::afterSeconds(hold, [weak, run] {
    auto self = weak.lock();
    if (!self || run != self->run_) return;
    self->giftComboCountLabel_->setText("");
    self->pending_ = foundation::afterSeconds(kSlideOutSeconds, [weak, run] {
      auto cell = weak.lock();
      if (!cell || run != cell->run_) return;
      cell->animatingCombo_ = false;
      cell->setAlpha(0);
      if (auto left = std::move(cell->left_)) left();
    });
  });
}
