#pragma once
// One paid-danmaku bubble: the sender's round avatar, name above, and the comment text on a
// background picture. Setting the comment lays it out and sets its width. Main queue only.
#include <memory>

#include "platform/ui/View.h"

class KWLCommentModel;
class KWLUser;

namespace ui {
class ImageView;
class Label;
}  // namespace ui

class KWLAdvancedDanmakuView : public ui::View {
 public:
  static constexpr double kHeight = 35;

  explicit KWLAdvancedDanmakuView(std::shared_ptr<KWLCommentModel> comment);

  const std::shared_ptr<KWLCommentModel>& comment() const { return comment_; }
  void setComment(std::shared_ptr<KWLCommentModel> comment);
  // The bubble's width; 120 while it was never set.
  double needWidth() const { return needWidth_ > 0 ? needWidth_ : 120; }
  // The sender, built anew from the comment; nullptr without a comment.
  std::shared_ptr<KWLUser> user() const;

  ui::Label& nameLabel() { return *nameLabel_; }
  ui::Label& commentBodyLabel() { return *commentBodyLabel_; }
  ui::ImageView& commentBgImgV() { return *commentBgImgV_; }
  ui::ImageView& iconImgV() { return *iconImgV_; }
  void layoutSubviews() override;

 private:
  std::shared_ptr<KWLCommentModel> comment_;
  double needWidth_ = 0;
  std::shared_ptr<ui::ImageView> iconImgV_, commentBgImgV_;
  std::shared_ptr<ui::Label> nameLabel_, commentBodyLabel_;
};
