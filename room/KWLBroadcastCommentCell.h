#pragma once
// One line of the room's comment list: the comment's styled line over the whole cell, and a
// transparent button that reports a tap on the line (the sender's card, or a system line's
// link). Main queue only.
#include <memory>

#include "platform/ui/TableViewCell.h"

class KWLCommentModel;
class KWLBroadcastCommentCellDelegate;

namespace ui {
class Button;
class Label;
}  // namespace ui

class KWLBroadcastCommentCell : public ui::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "KWLBroadcastCommentCell";
  KWLBroadcastCommentCell();

  void displayComment(const std::shared_ptr<KWLCommentModel>& comment);
  const std::shared_ptr<KWLCommentModel>& comment() const { return comment_; }
  void setCommentDelegate(std::weak_ptr<KWLBroadcastCommentCellDelegate> d) { commentDelegate_ = std::move(d); }
  ui::Label& chatLabel() { return *chatLabel_; }
  ui::Button& coverBtn() { return *coverBtn_; }
  void layoutSubviews() override;

 private:
  void coverTapped();

  std::shared_ptr<ui::Label> chatLabel_;
  std::shared_ptr<ui::Button> coverBtn_;
  std::shared_ptr<KWLCommentModel> comment_;
  std::weak_ptr<KWLBroadcastCommentCellDelegate> commentDelegate_;
};
