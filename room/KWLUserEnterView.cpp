/*
 * Shows notices one after another with showing_ as the gate: addTask shows a notice at once or
 * queues it, showWithTask slides it in and holds it, and endShowing resets the banner and starts
 * the next. The chain runs on animation and timer callbacks, and endShowing is the one place that
 * moves the queue on.
 */
#include "room/KWLUserEnterView.h"

#include "platform/foundation/Json.h"

#include <algorithm>

#include "models/app/KWLUser.h"
#include "models/room/KWLCommentModel.h"
#include "models/room/KWLCommentUserModel.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "room/KWLBroadcastCommentCellDelegate.h"
#include "room/KWLCommentModel+KWLLine.h"

std::shared_ptr<KWLUserEnterView> KWLUserEnterView::make() {
  // The constructor is private, so make_shared cannot be used here; setUp follows because its weak
  // pointer needs an owner.
  std::shared_ptr<KWLUserEnterView> view(new KWLUserEnterView());
  view->setUp();
  return view;
}

KWLUserEnterView::KWLUserEnterView() : ui::View(ui::Rect{}) {}

void KWLUserEnterView::setUp() {
  bgImageView_ = std::make_shared<ui::ImageView>(ui::Rect{});
  bgImageView_->setImage(ui::Image::named("userComeBgImage"));
  bgImageView_->setUserInteractionEnabled(true);
  chatLabel_ = std::make_shared<ui::Label>(ui::Rect{});
  chatLabel_->setTextAlignment(ui::TextAlignment::Left);
  coverBtn_ = std::make_shared<ui::Button>(ui::Rect{});
  bgImageView_->addSubview(chatLabel_);
  bgImageView_->addSubview(coverBtn_);
  addSubview(bgImageView_);
  std::weak_ptr<KWLUserEnterView> weak = weakAs<KWLUserEnterView>();
  coverBtn_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto self = weak.lock()) self->showChatUserProfileCard();
  });
}

ui::Size KWLUserEnterView::preferredSize() const {
  auto image = bgImageView_->image();
  return image ? image->size() : ui::Size{202, 24};
}

void KWLUserEnterView::layoutSubviews() {
  bgImageView_->setFrame(bounds());
  chatLabel_->setFrame({10, 0, bounds().width() - 10, bounds().height()});
  coverBtn_->setFrame({10, 0, bounds().width() - 10, bounds().height()});
}

void KWLUserEnterView::addUserEnterDanmuku(const std::shared_ptr<KWLCommentModel>& comment) {
  if (!comment) return;
  addTask(comment);
}

void KWLUserEnterView::addTask(const std::shared_ptr<KWLCommentModel>& comment) {
  if (showing_) {
    waiting_.push_back(comment);
  } else {
    showWithTask(comment);
  }
}

void KWLUserEnterView::showWithTask(const std::shared_ptr<KWLCommentModel>& comment) {
  commendModel_ = comment;
  // Measured as it slides in, one at a time: a burst of notices waits unmeasured.
  kwl_calculateHeight(*comment);
  if (comment->commentAttributedString()) chatLabel_->setAttributedText(*comment->commentAttributedString());
  setAlpha(1);
  // A missing or negative time counts as 0.
  const double rolling = std::max(0.0, comment->extraNumber("rolling").value_or(0));
  const double hold = std::max(0.0, comment->extraNumber("duration").value_or(0));
  const double width = bounds().width();
  std::weak_ptr<KWLUserEnterView> weak = weakAs<KWLUserEnterView>();
  showing_ = true;
  // The slide moves the banner right by its own width from where it was laid out, so a banner that
  // still has width 0 does not move.
  ui::View::animate(
      rolling, [self = sharedAs<KWLUserEnterView>(), width] { self->setTransform(ui::AffineTransform::translation(width, 0)); },
      [self = sharedAs<KWLUserEnterView>(), hold](bool) {
        // The pending end step keeps the banner alive until it has run.
        foundation::afterSeconds(hold, [self] { self->endShowing(); });
      });
}

void KWLUserEnterView::endShowing() {
  showing_ = false;
  setAlpha(0);
  // The slide sets an absolute offset, so without this reset the next notice would appear already
  // in place instead of sliding in.
  setTransform(ui::AffineTransform::identity());
  // A queued notice stays in waiting_ while it shows and is removed here. With A on screen and B
  // and C waiting, A is not found and B shows from the front; when B ends it is erased and C
  // follows.
  auto it = std::find(waiting_.begin(), waiting_.end(), commendModel_);
  if (it != waiting_.end()) waiting_.erase(it);
  if (!waiting_.empty()) showWithTask(waiting_.front());
}

void KWLUserEnterView::showChatUserProfileCard() {
  if (!commendModel_ || !commendModel_->commentUser() || !commendModel_->commentUser()->commentUserID()) return;
  auto delegate = delegate_.lock();
  if (!delegate) return;
  // The card gets a user built from the notice's user id alone.
  delegate->commentCellShowCard(
      KWLBaseModel::objectWithKeyValues<KWLUser>(foundation::Value{{"id", *commendModel_->commentUser()->commentUserID()}}));
}
