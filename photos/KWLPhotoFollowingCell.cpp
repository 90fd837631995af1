/*
 * Formats a photo into display texts and a state number and shows them on a reusable card.
 * setViewModel pushes the values into the subviews and installs a callback through which the view
 * model reports a cleared comment count. State 2 also starts a repeating timer that fades a label
 * in and out by turns. That timer owns the cell while it runs, so leaving the superview or being
 * prepared for reuse stops it.
 */
#include "photos/KWLPhotoFollowingCell.h"

#include "app/core/KWLLivePhotoFollowingUIMark.h"
#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "app/ui/KWLPaddingLabel.h"
#include "app/ui/UIImage+KWLAddition.h"
#include "models/photos/KWLPhoto.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace {
// Lets a display text be tested for zero. stol ignores what follows the leading digits, so "12k"
// gives 12; text without a leading number, or with one too large for long, gives 0.
long integerOf(const std::string& text) {
  try {
    return std::stol(text);
  } catch (...) {
    return 0;
  }
}
}  // namespace

KWLPhotoFollowingCellViewModel::KWLPhotoFollowingCellViewModel(std::shared_ptr<KWLPhoto> photo) : photo_(std::move(photo)) {
  const ui::Size size = KWLLivePhotoFollowingUIMark::photoCellSize();
  coverWidth = size.width;
  coverHeight = size.height;
  // A null photo still gets the cover size set above; for a real photo, a missing count or state
  // is taken as 0.
  if (!photo_) return;
  likeCountText = KWLUtility::humanReadableCount(photo_->likes().value_or(0));
  authorUnreadCommentCountText = KWLUtility::humanReadableCount(photo_->authorUnreadComments().value_or(0));
  photoState = static_cast<long>(photo_->state().value_or(0));
  coverURL = photo_->thumbnailURL();
}

void KWLPhotoFollowingCellViewModel::cleartCommentCount() {
  // No callback runs when the count is already "0", so the cell is not laid out again for nothing.
  if (authorUnreadCommentCountText == "0") return;
  authorUnreadCommentCountText = "0";
  if (onUnreadChange) onUnreadChange();
}

KWLPhotoFollowingCell::KWLPhotoFollowingCell(std::string reuseIdentifier)
    : ui::CollectionViewCell(std::move(reuseIdentifier)) {
  contentView().setBackgroundColor(KWLConfig::defaultBackgroudColor());
  coverImageView_ = std::make_shared<ui::ImageView>(kwl_defaultLiveCellCoverPlaceholder());
  coverImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
  coverImageView_->setClipsToBounds(true);
  unreadCommentCountLabel_ = std::make_shared<KWLPaddingLabel>();
  unreadCommentCountLabel_->setBackgroundColor(ui::Color::rgba(1.0, 1.0 / 3, 0, 1));
  unreadCommentCountLabel_->setFont(KWLConfig::baseRegularFontWithSize(12));
  unreadCommentCountLabel_->setTextColor(ui::Color::whiteColor());
  unreadCommentCountLabel_->setPadding({2, 6, 2, 6});
  unreadCommentCountLabel_->layer().setCornerRadius(9);
  unreadCommentCountLabel_->setClipsToBounds(true);
  heartImageView_ = std::make_shared<ui::ImageView>(ui::Image::named("live_like"));
  likeCountLabel_ = std::make_shared<ui::Label>();
  likeCountLabel_->setTextAlignment(ui::TextAlignment::Right);
  likeCountLabel_->setFont(KWLConfig::baseRegularFontWithSize(11));
  likeCountLabel_->setTextColor(ui::Color::whiteColor());
  coverStateMaskView_ = std::make_shared<ui::View>();
  coverStateMaskView_->setBackgroundColor(ui::Color::clearColor());
  willDestroyLabel_ = std::make_shared<ui::Label>();
  willDestroyLabel_->setTextColor(ui::Color::rgb255(203, 203, 203));
  willDestroyLabel_->setFont(KWLConfig::baseFontWithSize(11, KWLConfig::fontWeight("Regular")));
  willDestroyLabel_->setText(KWLLocalizedString("即将销毁"));
  willDestroyLabel_->setNumberOfLines(0);
  willDestroyLabel_->setTextAlignment(ui::TextAlignment::Center);
  willDestroyLabel_->setAlpha(0);
  coverHighlightMaskView_ = std::make_shared<ui::View>();
  coverHighlightMaskView_->setBackgroundColor(ui::Color::clearColor());
  // Later subviews lie on top: the state mask dims the cover, badge and likes but not the destroy
  // label, and the highlight mask covers them all.
  for (const auto& v : std::vector<std::shared_ptr<ui::View>>{coverImageView_, unreadCommentCountLabel_, heartImageView_,
                                                                likeCountLabel_, coverStateMaskView_, willDestroyLabel_,
                                                                coverHighlightMaskView_}) {
    contentView().addSubview(v);
  }
}

KWLPhotoFollowingCell::~KWLPhotoFollowingCell() {
  // The callback holds a raw pointer to this cell and the view model may outlive it.
  if (viewModel_) viewModel_->onUnreadChange = nullptr;
  if (destructAnimationTimer_) destructAnimationTimer_->invalidate();
}

void KWLPhotoFollowingCell::layoutSubviews() {
  ui::CollectionViewCell::layoutSubviews();
  const ui::Rect b = contentView().bounds();
  coverImageView_->setFrame(b);
  coverStateMaskView_->setFrame(b);
  coverHighlightMaskView_->setFrame(b);
  const ui::Size badge = unreadCommentCountLabel_->intrinsicContentSize();
  unreadCommentCountLabel_->setFrame({b.size.width - 5 - badge.width, 5, badge.width, badge.height});
  const ui::Size heart = heartImageView_->image() ? heartImageView_->image()->size() : ui::Size{12, 12};
  // In a 90 by 120 cell with a 12 by 12 heart, the heart sits at (74, 104) and the like label at y
  // 104 + 6 - 8 = 102, 16 high, so both centre on y 110.
  heartImageView_->setFrame({b.size.width - 4 - heart.width, b.size.height - 4 - heart.height, heart.width, heart.height});
  likeCountLabel_->setFrame({0, heartImageView_->frame().origin.y + heart.height / 2 - 8, heartImageView_->frame().origin.x - 4, 16});
  willDestroyLabel_->setPreferredMaxLayoutWidth(b.size.width - 4);
  willDestroyLabel_->setFrame({2, b.size.height / 2 - 15, b.size.width - 4, 30});
}

void KWLPhotoFollowingCell::showUnread() {
  unreadCommentCountLabel_->setText(viewModel_->authorUnreadCommentCountText);
  unreadCommentCountLabel_->setHidden(integerOf(viewModel_->authorUnreadCommentCountText) == 0);
  // layoutSubviews sizes the badge from its text, so a new count needs another layout pass.
  setNeedsLayout();
}

void KWLPhotoFollowingCell::setViewModel(std::shared_ptr<KWLPhotoFollowingCellViewModel> viewModel) {
  // The earlier model may live on, and its callback would still redraw this cell. A null model
  // ends the call after this step.
  if (viewModel_) viewModel_->onUnreadChange = nullptr;
  viewModel_ = std::move(viewModel);
  if (!viewModel_) return;
  if (viewModel_->coverURL) coverImageView_->setImageWithURL(*viewModel_->coverURL, kwl_defaultLiveCellCoverPlaceholder());
  showUnread();
  likeCountLabel_->setText(viewModel_->likeCountText);
  const bool noLikes = integerOf(viewModel_->likeCountText) == 0;
  likeCountLabel_->setHidden(noLikes);
  heartImageView_->setHidden(noLikes);
  KWLPhotoFollowingCell* raw = this;
  viewModel_->onUnreadChange = [raw] { raw->showUnread(); };
  showMaskByPhotoState(viewModel_->photoState);
}

// State 0 clears the mask, 1 dims the card, 2 dims it and starts the blinking; other values leave
// the mask as it is.
void KWLPhotoFollowingCell::showMaskByPhotoState(long state) {
  switch (state) {
    case 0:
      hidePhotoMask();
      break;
    case 1:
      showPhotoWillDestructMask();
      break;
    case 2:
      // Phase 1 makes the first tick fade the text in, whatever phase an earlier photo left
      // behind.
      photoDestructShowState_ = 1;
      showPhotoWillDestructMask();
      startDesturctAnimationTimer();
      break;
    default:
      break;
  }
}

void KWLPhotoFollowingCell::hidePhotoMask() {
  coverStateMaskView_->setBackgroundColor(ui::Color::clearColor());
  willDestroyLabel_->setAlpha(0);
}

void KWLPhotoFollowingCell::showPhotoWillDestructMask() {
  willDestroyLabel_->setAlpha(0);
  coverStateMaskView_->setBackgroundColor(ui::Color::rgba(1, 1, 1, 0.4));
}

void KWLPhotoFollowingCell::startDesturctAnimationTimer() {
  // Without this, a second call would leave two timers running.
  stopDestructAnimationTimer();
  // The timer holds the cell while it runs; stopDestructAnimationTimer lets it go.
  auto self = std::static_pointer_cast<KWLPhotoFollowingCell>(shared_from_this());
  destructAnimationTimer_ = foundation::Timer::scheduledSeconds(
      3.0, true, [self](foundation::Timer&) { self->playPhotoDestructAnimation(); }, foundation::RunLoopMode::Common);
}

void KWLPhotoFollowingCell::stopDestructAnimationTimer() {
  if (destructAnimationTimer_) destructAnimationTimer_->invalidate();
  destructAnimationTimer_.reset();
}

// Each tick plays one fade, and its completion sets the phase for the next. From phase 1, the tick
// at 3 s fades the text in over 1 s and sets phase 0; the tick at 6 s fades it out and sets 1. A
// tick during a fade does nothing.
void KWLPhotoFollowingCell::playPhotoDestructAnimation() {
  if (destructAnimationRunning_) return;
  const bool toText = photoDestructShowState_ == 1;
  const int next = toText ? 0 : 1;
  destructAnimationRunning_ = true;
  auto mask = coverStateMaskView_;
  auto label = willDestroyLabel_;
  // Weak, so the completion does not keep the cell alive; the fade itself needs just the mask and
  // label.
  std::weak_ptr<KWLPhotoFollowingCell> weak = std::static_pointer_cast<KWLPhotoFollowingCell>(shared_from_this());
  ui::View::animate(
      1.0,
      [mask, label, toText] {
        mask->setBackgroundColor(toText ? KWLConfig::defaultBackgroudColor() : ui::Color::rgba(1, 1, 1, 0.3));
        label->setAlpha(toText ? 1 : 0);
      },
      [weak, next](bool) {
        if (auto s = weak.lock()) {
          s->destructAnimationRunning_ = false;
          s->photoDestructShowState_ = next;
        }
      });
}

void KWLPhotoFollowingCell::startAppearAnimationIfNeeded() {
  // The flags live on the view model, so a finished animation does not replay when another cell
  // shows the same model.
  if (!viewModel_ || viewModel_->appearAnimationRunning || viewModel_->appearAnimationFinished ||
      !viewModel_->willRunAppearAnimation) {
    return;
  }
  viewModel_->appearAnimationRunning = true;
  // Set outside the animation block, so half size is where the growth starts.
  setTransform(ui::AffineTransform::scale(0.5, 0.5));
  // The completion marks the model that was animated, even if the cell has been bound to another
  // by then.
  auto model = viewModel_;
  auto self = std::static_pointer_cast<KWLPhotoFollowingCell>(shared_from_this());
  ui::View::animate(
      0.25, [self] { self->setTransform(ui::AffineTransform::identity()); },
      [model](bool) {
        model->appearAnimationRunning = false;
        model->appearAnimationFinished = true;
        model->willRunAppearAnimation = false;
      });
}

void KWLPhotoFollowingCell::prepareForReuse() {
  ui::CollectionViewCell::prepareForReuse();
  setSelected(false);
  setHighlighted(false);
  removeAllAnimations();
  // Otherwise the old photo's blinking would go on over the next one.
  stopDestructAnimationTimer();
}

void KWLPhotoFollowingCell::setHighlighted(bool highlighted) {
  ui::CollectionViewCell::setHighlighted(highlighted);
  // A mask of its own keeps the highlight from overwriting the state mask's colour.
  coverHighlightMaskView_->setBackgroundColor(highlighted ? ui::Color::rgba(0, 0, 0, 0.2) : ui::Color::clearColor());
}

void KWLPhotoFollowingCell::willMoveToSuperview(ui::View* newSuperview) {
  ui::CollectionViewCell::willMoveToSuperview(newSuperview);
  // A null superview means removal, after which the timer would keep the cell alive. Adding the
  // cell again does not restart it; showing state 2 does.
  if (!newSuperview) stopDestructAnimationTimer();
}
