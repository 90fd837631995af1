#include "room/KWLBroadcastCommentCell.h"

#include "platform/foundation/Json.h"

#include "models/app/KWLUser.h"
#include "models/room/KWLCommentModel.h"
#include "models/room/KWLCommentUserModel.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "room/KWLBroadcastCommentCellDelegate.h"

KWLBroadcastCommentCell::KWLBroadcastCommentCell()
    : ui::TableViewCell(ui::TableViewCellStyle::Default, kReuseIdentifier) {
  setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  setBackgroundColor(ui::Color::clearColor());
  contentView().setBackgroundColor(ui::Color::clearColor());
  chatLabel_ = std::make_shared<ui::Label>(contentView().bounds());
  chatLabel_->setNumberOfLines(0);
  chatLabel_->setTextAlignment(ui::TextAlignment::Left);
  contentView().addSubview(chatLabel_);
  coverBtn_ = std::make_shared<ui::Button>(contentView().bounds());
  coverBtn_->setBackgroundColor(ui::Color::clearColor());
  coverBtn_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { coverTapped(); });
  contentView().addSubview(coverBtn_);
}

void KWLBroadcastCommentCell::layoutSubviews() {
  ui::TableViewCell::layoutSubviews();
  chatLabel_->setFrame(contentView().bounds());
  coverBtn_->setFrame(contentView().bounds());
}

void KWLBroadcastCommentCell::displayComment(const std::shared_ptr<KWLCommentModel>& comment) {
  comment_ = comment;
  if (comment && comment->commentAttributedString()) {
    chatLabel_->setAttributedText(*comment->commentAttributedString());
  } else {
    // A line that renders nothing shows nothing.
    chatLabel_->setAttributedText(std::nullopt);
    chatLabel_->setText("");
  }
}

void KWLBroadcastCommentCell::coverTapped() {
  if (!comment_) return;
  auto delegate = commentDelegate_.lock();
  if (!delegate) return;
  if (comment_->commentType() == KWLCommentTypeSystem) {
    if (comment_->systemSkipURL()) delegate->commentCellSkipURL(*comment_->systemSkipURL());
    return;
  }
  const auto& sender = comment_->commentUser();
  if (!sender || !sender->commentUserID()) return;
  auto user = KWLBaseModel::objectWithKeyValues<KWLUser>(foundation::Value{{"id", *sender->commentUserID()}});
  delegate->commentCellShowCard(user);
}
