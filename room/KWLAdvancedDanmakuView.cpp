/*
 * Turns one comment into a measured bubble. The constructor creates the subviews and hands the
 * comment to setComment, which fills them and derives their frames and needWidth from the text
 * widths. The bubble's own frame is left alone, so whoever shows it reads needWidth and sets the
 * frame. For a tap, user builds a user object back from the stored comment.
 */
#include "room/KWLAdvancedDanmakuView.h"

#include <algorithm>

#include "app/core/KWLUtility.h"
#include "models/app/KWLUser.h"
#include "models/room/KWLCommentModel.h"
#include "models/room/KWLCommentUserModel.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextLayout.h"

KWLAdvancedDanmakuView::KWLAdvancedDanmakuView(std::shared_ptr<KWLCommentModel> comment)
    : ui::View(ui::Rect{0, 0, 120, kHeight}) {
  iconImgV_ = std::make_shared<ui::ImageView>(ui::Rect{0, 0, 35, 35});
  iconImgV_->layer().setCornerRadius(17.5);
  iconImgV_->setClipsToBounds(true);
  iconImgV_->setBackgroundColor(ui::Color::rgb255(255, 165, 0));
  iconImgV_->setContentMode(ui::ContentMode::ScaleAspectFill);
  commentBgImgV_ = std::make_shared<ui::ImageView>(ui::Rect{});
  commentBgImgV_->setImage(ui::Image::named("advanced_danmaku_bg"));
  commentBgImgV_->setContentMode(ui::ContentMode::ScaleToFill);
  nameLabel_ = std::make_shared<ui::Label>(ui::Rect{});
  commentBodyLabel_ = std::make_shared<ui::Label>(ui::Rect{});
  commentBodyLabel_->setFont(ui::Font::systemFont(13));
  commentBodyLabel_->setTextColor(ui::Color::whiteColor());
  // Must come after the subviews are created, because setComment dereferences them.
  setComment(std::move(comment));
  addSubview(commentBgImgV_);
  addSubview(nameLabel_);
  // The text sits inside the background, so its x of 22.5 becomes 17.5 + 22.5 = 40 in the bubble,
  // in line with the name.
  commentBgImgV_->addSubview(commentBodyLabel_);
  // Added last so that the avatar covers the left end of the background, which starts under its
  // middle.
  addSubview(iconImgV_);
}

void KWLAdvancedDanmakuView::setComment(std::shared_ptr<KWLCommentModel> comment) {
  comment_ = std::move(comment);
  // A null comment leaves the old texts and width in place, but user() then returns nullptr.
  if (!comment_) return;
  const auto& sender = comment_->commentUser();
  const auto avatar = sender ? sender->commentUserAvatarURL() : std::nullopt;
  const auto url = avatar ? KWLUtility::imageURL(*avatar, 2, 70, 70) : std::nullopt;
  const auto placeholder = ui::Image::named("default_user_icon");
  // A missing sender, avatar or converted address all end at the placeholder.
  if (url) {
    iconImgV_->setImageWithURL(*url, placeholder);
  } else {
    iconImgV_->setImage(placeholder);
  }
  // The sender's texts as the bubble shows them, bounded for measuring as the comment list
  // bounds them (a letter under thousands of marks costs Pango hundreds of milliseconds).
  const std::string body = ui::TextLayout::boundedForShowing(comment_->commentBody().value_or(""), {24, 8, 2000});
  auto name = sender ? sender->commentUserName() : std::nullopt;
  if (name) name = ui::TextLayout::boundedForShowing(*name, {24, 8, 64});
  const double bodyWidth = ui::TextLayout::measure(body, commentBodyLabel_->font()).width;
  // The name is measured in the label's own font, before the bubble's 13-point name font.
  const double nameWidth = name ? ui::TextLayout::measure(*name, nameLabel_->font()).width : 0;
  nameLabel_->setFrame({40, 0, nameWidth, 15});
  if (name) {
    ui::TextAttributes attributes;
    attributes.font = ui::Font::systemFont(13);
    attributes.foregroundColor = ui::Color::rgb255(255, 188, 0);
    attributes.shadow = ui::TextShadow{ui::Color::rgba(0, 0, 0, 0.8), {0, 1}, 0};
    nameLabel_->setAttributedText(ui::AttributedString(*name, attributes));
  } else {
    // Clears the name of an earlier sender when the view gets another comment.
    nameLabel_->setAttributedText(std::nullopt);
  }
  commentBgImgV_->setFrame({17.5, 15, bodyWidth + 40, 20});
  commentBodyLabel_->setFrame({22.5, 0, bodyWidth, 20});
  commentBodyLabel_->setText(body);
  // A body 100 wide gives a background of 140 and a right edge at 157.5; a name 60 wide needs 115,
  // so needWidth is 157.5.
  needWidth_ = std::max(nameWidth + 55, commentBgImgV_->frame().width() + 17.5);
}

// Only the avatar is placed here. The other frames depend on measured text and stay as setComment
// left them.
void KWLAdvancedDanmakuView::layoutSubviews() {
  iconImgV_->setFrame({0, 0, 35, 35});
  iconImgV_->setCenter({17.5, 17.5});
}

std::shared_ptr<KWLUser> KWLAdvancedDanmakuView::user() const {
  if (!comment_) return nullptr;
  auto user = std::make_shared<KWLUser>();
  // A comment without a sender still yields a user object, with none of these fields set.
  if (const auto& sender = comment_->commentUser()) {
    user->setUserID(sender->commentUserID());
    user->setUserName(sender->commentUserName());
    user->setUserLevel(sender->commentUserLevel());
    user->setAvatarURL(sender->commentUserAvatarURL());
  }
  return user;
}
