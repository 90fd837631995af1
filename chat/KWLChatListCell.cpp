#include "chat/KWLChatListCell.h"

#include "chat/KWLGroupHeadView.h"
#include "models/chat/KWLChatGroup.h"

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

KWLChatListCell::KWLChatListCell(const std::string& reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, reuseIdentifier) {
  setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  auto highlighted = std::make_shared<ui::View>();
  highlighted->setBackgroundColor(KWLConfig::defaultCellHighlightedColor());
  setSelectedBackgroundView(highlighted);
  coverImageView_ = std::make_shared<KWLGroupHeadView>(ui::Rect{10, 8, 50, 50});
  logoImageView_ = std::make_shared<ui::ImageView>(ui::Rect{46, 42, 14, 16});
  logoImageView_->setImage(ui::Image::named("chat_officallogo"));
  logoImageView_->setHidden(true);
  const auto label = [](double size, ui::Color color) {
    auto l = std::make_shared<ui::Label>();
    l->setFont(KWLConfig::baseRegularFontWithSize(size));
    l->setTextColor(color);
    return l;
  };
  nickNameLabel_ = label(14, ui::Color::rgb255(114, 114, 114));
  nickNameLabel_->setLineBreakMode(ui::LineBreakMode::TruncatingMiddle);
  messageLabel_ = label(13, ui::Color::rgb255(174, 174, 174));
  timeLabel_ = label(11, ui::Color::rgb255(174, 174, 174));
  timeLabel_->setTextAlignment(ui::TextAlignment::Right);
  numberLabel_ = std::make_shared<ui::Label>();
  numberLabel_->setFont(KWLConfig::baseMediumFontWithSize(11));
  numberLabel_->setTextColor(ui::Color::whiteColor());
  numberLabel_->setTextAlignment(ui::TextAlignment::Center);
  numberLabel_->setBackgroundColor(ui::Color::rgb255(254, 0, 2));
  numberLabel_->setClipsToBounds(true);
  numberLabel_->layer().setCornerRadius(10);
  numberLabel_->setHidden(true);
  lineView_ = std::make_shared<ui::View>();
  lineView_->setBackgroundColor(KWLConfig::divideLineColor());
  for (const auto& v : std::vector<std::shared_ptr<ui::View>>{coverImageView_, logoImageView_, nickNameLabel_,
                                                                messageLabel_, timeLabel_, numberLabel_, lineView_}) {
    contentView().addSubview(v);
  }
  if (reuseIdentifier == kPickerReuseIdentifier) {
    checkImageView_ = std::make_shared<ui::ImageView>();
    checkImageView_->setContentMode(ui::ContentMode::Center);
    contentView().addSubview(checkImageView_);
    return;
  }
  addRightButton(KWLLocalizedString("标为已读"), ui::Color::rgba(0.78, 0.78, 0.80), 0);
  addRightButton(KWLLocalizedString("聊天删除"), ui::Color::rgba(1.0, 0.231, 0.188), 0);
}

void KWLChatListCell::showButtonIndex(std::size_t index, double width) {
  if (index >= widths_.size()) return;
  auto widths = widths_;
  widths[index] = width;
  editButtonsWidth(widths);
}

void KWLChatListCell::setupSelectFollowerGroupCell(const KWLChatGroup& group) {
  coverImageView_->setHeadImage(group.groupAvatarURLs().value_or(std::vector<std::string>{}), "default_user_icon");
  logoImageView_->setHidden(true);
  nickNameLabel_->setText(group.groupName().value_or(""));
  messageLabel_->setText("");
  timeLabel_->setText("");
  unReadNum(0);
}

void KWLChatListCell::setSelected(bool selected, bool animated) {
  ui::TableViewCell::setSelected(selected, animated);
  if (checkImageView_) checkImageView_->setImage(selected ? ui::Image::named("icon_followed") : nullptr);
}

void KWLChatListCell::layoutSubviews() {
  ui::TableViewCell::layoutSubviews();
  const double W = contentView().bounds().width();
  const double H = contentView().bounds().height();
  nickNameLabel_->setFrame({70, 13, W - 70 - (badgeShown_ ? 46 : 11), 18});
  messageLabel_->setFrame({70, H - 13 - 16, W - 70 - 66, 16});
  timeLabel_->setFrame({W - 11 - 80, H - 13 - 16, 80, 16});
  numberLabel_->setFrame({W - 17 - 20, 13, 20, 20});
  lineView_->setFrame({10, 0, W - 10, 0.5});
  if (checkImageView_) checkImageView_->setFrame({W - 50, 0, 50, H});
}

std::string KWLChatListCell::badgeText(long count) {
  if (count <= 0) return "";
  return count < 100 ? std::to_string(count) : "\u00b7\u00b7\u00b7";
}

void KWLChatListCell::setupChatListCellWithConversation(const KWLChatListRow& row) {
  logoImageView_->setHidden(true);
  messageLabel_->setText(row.message);
  nickNameLabel_->setText(row.title);
  timeLabel_->setText(row.time);
  std::vector<std::string> avatars = row.avatarURLs;
  if (avatars.empty() && !row.avatarURL.empty()) avatars.push_back(row.avatarURL);
  coverImageView_->setHeadImage(row.customerService ? std::vector<std::string>{} : avatars,
                                row.customerService ? "chat_customer_icon" : "default_user_icon");
  // A conversation that has just become unread offers "标为已读" again.
  if (row.unread == 1) showButtonIndex(0, 120);
  unReadNum(row.unread);
  logoImageView_->setHidden(!row.customerService);
}

void KWLChatListCell::unReadNum(long count) {
  const std::string text = badgeText(count);
  badgeShown_ = !text.empty();
  numberLabel_->setText(text);
  numberLabel_->setHidden(!badgeShown_);
  setNeedsLayout();
}

void KWLChatListCell::editButtonsWidth(const std::vector<double>& widths) {
  if (widths == widths_) return;
  widths_ = widths;
  setRightButtonWidths(widths);
}
