/*
 * Turns one comment into a bubble view that works out its own size. The constructor creates the
 * subviews and then prepares them in one pass: the comment's type selects the styled text, the
 * text is measured against a width limit taken from the screen, and the subviews are placed inside
 * the resulting size. Type 1 is the tall gift layout, type 4 a bubble without an avatar, and the
 * rest share a small avatar beside a bubble. The padding added to the measured text and the label
 * frames set later belong together, so a change to one needs the other.
 */
#include "room/KWLBroadcastChatCell.h"

#include "platform/foundation/Json.h"

#include <algorithm>
#include <cmath>

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "models/gifts/KWLGift.h"
#include "models/room/KWLCommentModel.h"
#include "models/room/KWLCommentUserModel.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextLayout.h"
#include "room/KWLCommentModel+KWLLine.h"
#include "room/KWLRoomSound.h"

namespace {

// Equal minimum and maximum fix each line at 18 points, which the label heights and offsets below
// count on.
ui::ParagraphStyle line18() {
  ui::ParagraphStyle p;
  p.minimumLineHeight = 18;
  p.maximumLineHeight = 18;
  return p;
}

ui::TextAttributes attrs(ui::Color color, double size = 14) {
  ui::TextAttributes a;
  a.font = KWLConfig::baseRegularFontWithSize(size);
  a.foregroundColor = color;
  a.paragraphStyle = line18();
  return a;
}

ui::Size measure(const ui::AttributedString& text, double width) {
  ui::TextLayoutOptions o;
  o.width = width;
  o.defaultFont = KWLConfig::baseRegularFontWithSize(14);
  auto s = ui::TextLayout::measure(text, o);
  // Rounded up, since a label even a fraction of a point narrower than its text would wrap or cut
  // it.
  return {std::ceil(s.width), std::ceil(s.height)};
}

// The insets keep the bubble's corners unstretched. A missing image gives nullptr.
std::shared_ptr<const ui::Image> bubble(const char* name, double vertical, double horizontal) {
  auto image = ui::Image::named(name);
  return image ? image->resizable({vertical, horizontal, vertical, horizontal}) : nullptr;
}

}  // namespace

KWLBroadcastChatCell::KWLBroadcastChatCell(const ui::Rect& frame, std::shared_ptr<KWLCommentModel> chat)
    : ui::View(frame), comment_(std::move(chat)) {
  bubbleBGImageView_ = std::make_shared<ui::ImageView>(ui::Rect{});
  bubbleBGImageView_->setAlpha(0.8);
  giftImageView_ = std::make_shared<ui::ImageView>(ui::Rect{});
  giftImageView_->setBackgroundColor(ui::Color::clearColor());
  avatarImageView_ = std::make_shared<ui::ImageView>(ui::Rect{0, 0, 26, 26});
  avatarImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
  avatarImageView_->setClipsToBounds(true);
  chatLabel_ = std::make_shared<ui::Label>(ui::Rect{});
  chatLabel_->setNumberOfLines(0);
  chatLabel_->setFont(KWLConfig::baseRegularFontWithSize(14));
  chatLabel_->setTextColor(ui::Color::whiteColor());
  nickNameLabel_ = std::make_shared<ui::Label>(ui::Rect{});
  nickNameLabel_->setFont(KWLConfig::baseRegularFontWithSize(14));
  nickNameLabel_->setTextColor(ui::Color::whiteColor());
  coverBtn_ = std::make_shared<ui::Button>(ui::Rect{});
  bubbleBGImageView_->addSubview(chatLabel_);
  bubbleBGImageView_->addSubview(nickNameLabel_);
  for (const auto& v : std::initializer_list<ui::View::ViewPtr>{bubbleBGImageView_, giftImageView_, avatarImageView_, coverBtn_}) {
    addSubview(v);
  }
  prepareForDisplayWithComment();
}

KWLBroadcastChatCell::~KWLBroadcastChatCell() {
  // The gift sound belongs to this cell and stops when the cell goes away.
  if (sound_) kwl_stopRoomSound(*sound_);
}

unsigned long KWLBroadcastChatCell::cellType() const {
  return comment_ ? static_cast<unsigned long>(comment_->commentType()) : 10ul;
}

// Gives nullopt without a comment or for a type not handled here; the caller then measures an
// empty text.
std::optional<ui::AttributedString> KWLBroadcastChatCell::chatAttributedString() const {
  if (!comment_) return std::nullopt;
  const auto& user = comment_->commentUser();
  // The sender's texts bounded for measuring as the comment list bounds them.
  const std::string name = ui::TextLayout::boundedForShowing(user ? user->commentUserName().value_or("") : "", {24, 8, 64});
  const std::string body = ui::TextLayout::boundedForShowing(comment_->commentBody().value_or(""), {24, 8, 2000});
  switch (cellType()) {
    case 0: {
      ui::AttributedString text(name + " " + body, attrs(ui::Color::whiteColor()));
      // The range counts UTF-16 units, not bytes: a name of two Chinese characters is 6 bytes long
      // but covers 2 units. Using name.size() would colour part of the body too.
      text.addAttributes(attrs(KWLConfig::fieldLabelColor()), {0, foundation::utf16Length(name)});
      return text;
    }
    case 1: {
      auto gift = KWLBaseModel::objectWithKeyValues<KWLGift>(comment_->extraValue("sponsor_product"));
      const ui::Color gold = ui::Color::rgb255(255, 210, 0);
      ui::AttributedString text(KWLLocalizedString("送") + (gift ? gift->giftShortDescription().value_or("") : "") + " ",
                                attrs(gold));
      text.append(ui::AttributedString::attachment(
          ui::TextAttachment{ui::Image::named("profile_goldbar_icon"), ui::Rect{0, -2, 12, 9}}));
      const auto count = gift && gift->giftValueCount() ? std::to_string(*gift->giftValueCount()) : std::string("0");
      text.append(ui::AttributedString(" × " + count, attrs(gold, 10)));
      return text;
    }
    case kJoinType:
    {
      std::string text = KWLLocalizedString("%@ 加入");
      // Replaces the two characters of the placeholder by hand; a translation without it is shown
      // as it stands.
      if (auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, name);
      return ui::AttributedString(text, attrs(KWLConfig::fieldLabelColor()));
    }
    case 4: {
      const auto color = comment_->extraText("color");
      // A colour text that is not exactly seven characters long falls back to gold.
      const ui::Color c = color && color->size() == 7 ? kwl_commentColor(*color) : ui::Color::rgb255(255, 210, 0);
      return ui::AttributedString(body, attrs(c));
    }
    default:
      return std::nullopt;
  }
}

void KWLBroadcastChatCell::prepareForDisplayWithComment() {
  const double S = ui::Screen::main().bounds().width();
  const auto text = chatAttributedString();
  if (text) chatLabel_->setAttributedText(*text);
  const auto& user = comment_ ? comment_->commentUser() : nullptr;
  const auto avatar = user ? user->commentUserAvatarURL() : std::nullopt;
  // The sizes asked for are twice the avatar's points: 80 for the 40 point gift avatar, 52 for the
  // 26 point one. Without a usable URL the placeholder stays.
  auto setAvatar = [this, &avatar](int size) {
    const auto placeholder = ui::Image::named("default_user_icon");
    const auto url = avatar ? KWLUtility::imageURL(*avatar, 1, size, size) : std::nullopt;
    if (url) {
      avatarImageView_->setImageWithURL(*url, placeholder);
    } else {
      avatarImageView_->setImage(placeholder);
    }
  };
  const auto type = cellType();
  if (type == 1) {
    avatarHeight_ = 40;
    bubbleBGImageView_->setImage(bubble("comment_gift_bk", 15, 25));
    setAvatar(80);
    const std::string name =
        ui::TextLayout::boundedForShowing(user ? user->commentUserName().value_or("") : "", {24, 8, 64});
    nickNameLabel_->setText(name);
    chatLabel_->setNumberOfLines(1);
    ui::TextAttributes nameAttrs = attrs(ui::Color::whiteColor());
    const double limit = S - 185;
    // The wider of gift text and name decides, up to the limit. On a 375 point screen the limit is
    // 190; a widest line of 120 gives a cell 235 wide. The text starts at 44 and ends at 164, just
    // short of the gift picture at 235 - 68 = 167.
    const double w = std::min(limit, std::max(measure(text.value_or(ui::AttributedString()), limit).width,
                                              measure(ui::AttributedString(name, nameAttrs), limit).width));
    needSize_ = {w + 115, 46};
    auto gift = KWLBaseModel::objectWithKeyValues<KWLGift>(comment_->extraValue("sponsor_product"));
    if (gift && gift->giftIconURL()) {
      if (auto url = KWLUtility::imageURL(*gift->giftIconURL(), 1, 136, 136)) giftImageView_->setImageWithURL(*url);
    }
    // Played as the cell is built, so creating a gift cell is audible; the handle is kept for the
    // destructor.
    if (gift && gift->giftSound() && !gift->giftSound()->empty()) sound_ = kwl_playRoomSound(*gift->giftSound());
  } else if (type == 4) {
    bubbleBGImageView_->setImage(bubble("s_bg_live_chat", 10, 18));
    avatarImageView_->setHidden(true);
    const auto size = measure(text.value_or(ui::AttributedString()), S - 160);
    needSize_ = {size.width + 30, size.height + 10};
  } else {
    bubbleBGImageView_->setImage(bubble("s_bg_live_chat", 10, 18));
    setAvatar(52);
    isJoin_ = type == kJoinType;
    // On a 375 point screen text wraps at 245. One 18 point line of width 100 makes a cell of 160
    // by 28, and its label gets 160 - 55 = 105, 5 points to spare.
    const auto size = measure(text.value_or(ui::AttributedString()), S - 130);
    needSize_ = {size.width + 60, size.height + 10};
  }
  avatarImageView_->layer().setCornerRadius(avatarHeight_ / 2);
  // The size must be set before bounds() is read below. The origin returns to 0,0 whatever frame
  // was passed in, so the owner has to place the cell after construction.
  setFrame({0, 0, needSize_.width, needSize_.height});
  const auto b = bounds();
  if (type == 1) {
    avatarImageView_->setFrame({0, b.height() - avatarHeight_, avatarHeight_, avatarHeight_});
    const ui::Rect bubbleRect{0, b.height() - 40, b.width(), 40};
    bubbleBGImageView_->setFrame(bubbleRect);
    nickNameLabel_->setFrame({44, 2, bubbleRect.width() - 44 - 50, 18});
    chatLabel_->setFrame({44, 40 - 2 - 18, bubbleRect.width() - 44 - 10, 18});
    // In the 46 point cell the bubble starts at y 6, so the picture runs from -19 to 43. It sticks
    // out above the cell, and clipping the cell to its bounds would cut it.
    giftImageView_->setFrame({b.width() - 68, bubbleRect.y() - 25, 68, 25 + 40 - 3});
  } else if (type == 4) {
    bubbleBGImageView_->setFrame(b);
    chatLabel_->setFrame({15, 2, b.width() - 25, b.height() - 10});
  } else {
    avatarImageView_->setFrame({0, b.height() - 26, 26, 26});
    bubbleBGImageView_->setFrame({30, 0, b.width() - 30, b.height()});
    chatLabel_->setFrame({15, 2, b.width() - 30 - 25, b.height() - 10});
  }
  // Copied last, once the branches above have placed the avatar.
  coverBtn_->setFrame(avatarImageView_->frame());
}
