#include "chat/KWLChatCells.h"

#include "platform/foundation/Json.h"

#include <cmath>

#include "app/core/KWLLiveCardUIMark.h"
#include "app/core/KWLShellHooks.h"
#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "chat/KWLChatMessageModel.h"
#include "models/app/KWLBroadcast.h"
#include "models/app/KWLMedia.h"
#include "models/app/KWLUser.h"
#include "network/KWLNetworkingManager.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/AffineTransform.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Touch.h"

using foundation::Value;

namespace {

const foundation::Value* giftDictionary(const services::ImMessage& m) {
  const Value* gift = foundation::findPath(m.ext, m.chatType == services::ImChatType::GroupChat ? "extra.kwl_extra"
                                                                                                 : "kwl_extra");
  return gift && gift->is_object() ? gift : nullptr;
}

// An avatar value is a web address or the name of one of the app's images.
void showAvatar(ui::ImageView& view, const std::optional<std::string>& value) {
  const auto placeholder = ui::Image::named("default_user_icon");
  if (value && value->rfind("http", 0) == 0) {
    view.setImageWithURL(KWLUtility::imageURL(*value, 1, 120, 120, "jpg").value_or(*value), placeholder);
    return;
  }
  view.cancelImageLoad();
  auto named = value && !value->empty() ? ui::Image::named(*value) : nullptr;
  view.setImage(named ? named : placeholder);
}

}  // namespace

// ---- Base row

KWLChatBaseCell::KWLChatBaseCell(const std::string& reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, reuseIdentifier) {
  setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  setBackgroundColor(ui::Color::clearColor());
  contentView().setBackgroundColor(ui::Color::clearColor());
  avatarImageView_ = std::make_shared<ui::ImageView>(ui::Rect{0, 0, 40, 40});
  avatarImageView_->layer().setCornerRadius(20);
  avatarImageView_->setClipsToBounds(true);
  avatarImageView_->setBackgroundColor(ui::Color::whiteColor());
  officalLogo_ = std::make_shared<ui::ImageView>(ui::Rect{0, 0, 14, 16});
  officalLogo_->setImage(ui::Image::named("chat_officallogo"));
  officalLogo_->setHidden(true);
  avatarButton_ = std::make_shared<ui::Button>();
  avatarButton_->setBackgroundColor(ui::Color::clearColor());
  avatarButton_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { showUserCard(); });
  nameLabel_ = std::make_shared<ui::Label>();
  nameLabel_->setTextColor(ui::Color::rgb255(114, 114, 114));
  nameLabel_->setFont(KWLConfig::baseFontWithSize(12, KWLConfig::fontWeight("Regular")));
  nameLabel_->setNumberOfLines(0);
  timeBKView_ = std::make_shared<ui::View>();
  timeBKView_->setBackgroundColor(ui::Color::rgb255(207, 207, 207));
  timeBKView_->layer().setCornerRadius(4);
  timeBKView_->setClipsToBounds(true);
  timeLabel_ = std::make_shared<ui::Label>();
  timeLabel_->setTextColor(ui::Color::whiteColor());
  timeLabel_->setTextAlignment(ui::TextAlignment::Center);
  timeLabel_->setFont(KWLConfig::baseFontWithSize(12, KWLConfig::fontWeight("Regular")));
  for (const auto& v : std::vector<std::shared_ptr<ui::View>>{avatarImageView_, officalLogo_, avatarButton_, nameLabel_,
                                                              timeBKView_, timeLabel_}) {
    contentView().addSubview(v);
  }
}

void KWLChatBaseCell::layoutChatCell(std::shared_ptr<KWLChatMessageModel> model) {
  messageModel_ = std::move(model);
  if (!messageModel_) return;
  avatarImageView_->setBackgroundColor(ui::Color::blackColor());
  showAvatar(*avatarImageView_, messageModel_->avatarURL());
  officalLogo_->setHidden(!messageModel_->isCustomerService());
  nameLabel_->setHidden(!isGroupChat_);
  if (isGroupChat_) {
    nameLabel_->setText(messageModel_->senderName().value_or(""));
    nameLabel_->setTextAlignment(messageModel_->isSender() ? ui::TextAlignment::Right : ui::TextAlignment::Left);
  }
  const bool time = messageModel_->messageTime().has_value();
  timeBKView_->setHidden(!time);
  timeLabel_->setHidden(!time);
  timeLabel_->setText(messageModel_->messageTime().value_or(""));
  setNeedsLayout();
}

ui::Rect KWLChatBaseCell::avatarFrame() const {
  const double W = const_cast<KWLChatBaseCell*>(this)->contentView().bounds().width();
  const double T = messageModel_ && messageModel_->messageTime() ? 30 : 0;
  const bool own = messageModel_ && messageModel_->isSender();
  return {own ? W - 10 - 40 : 10, T + 10, 40, 40};
}

void KWLChatBaseCell::layoutSubviews() {
  ui::TableViewCell::layoutSubviews();
  const double W = contentView().bounds().width();
  const ui::Rect avatar = avatarFrame();
  avatarImageView_->setFrame(avatar);
  avatarButton_->setFrame(avatar);
  officalLogo_->setFrame({avatar.maxX() + 3 - 14, avatar.maxY() + 3 - 16, 14, 16});
  const bool own = messageModel_ && messageModel_->isSender();
  nameLabel_->setFrame({own ? avatar.x() - 12.5 - 200 : avatar.maxX() + 12.5, avatar.y(), 200, 20});
  const ui::Rect pill{(W - 116) / 2, 10, 116, 16};
  timeBKView_->setFrame(pill);
  timeLabel_->setFrame(pill);
}

void KWLChatBaseCell::showUserCard() {
  if (!messageModel_ || !getUserInfoBlock_) return;
  if (auto id = messageModel_->senderID()) getUserInfoBlock_(*id);
}

// ---- Text row

KWLChatMessageCell::KWLChatMessageCell() : KWLChatBaseCell(kReuseIdentifier) {
  bubble_ = std::make_shared<ui::View>();
  bubble_->layer().setCornerRadius(8);
  bubble_->setClipsToBounds(true);
  messageText_ = std::make_shared<ui::Label>();
  messageText_->setNumberOfLines(0);
  messageText_->setTextColor(KWLChatMessageModel::textColor());
  messageText_->setFont(KWLConfig::baseFontWithSize(16, KWLConfig::fontWeight("Regular")));
  activity_ = std::make_shared<ui::ActivityIndicator>(ui::ActivityIndicatorStyle::Gray);
  activity_->setHidesWhenStopped(true);
  statusButton_ = std::make_shared<ui::Button>();
  statusButton_->setImage(ui::Image::named("chat_messageSendFail"));
  statusButton_->setHidden(true);
  statusButton_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { resendMessage(); });
  arrowImageView_ = std::make_shared<ui::ImageView>();
  arrowImageView_->setImage(ui::Image::named("icon-arrow"));
  arrowImageView_->setHidden(true);
  for (const auto& v : std::vector<std::shared_ptr<ui::View>>{bubble_, messageText_, activity_, statusButton_,
                                                              arrowImageView_}) {
    contentView().addSubview(v);
  }
}

void KWLChatMessageCell::bgImage(bool own, bool selected) {
  // Own bubbles in a light rose, others' white; a pressed bubble darkens a little.
  ui::Color color = own ? ui::Color::rgb255(255, 232, 232) : ui::Color::whiteColor();
  if (selected) color = own ? ui::Color::rgb255(240, 210, 210) : ui::Color::rgb255(230, 230, 230);
  bubble_->setBackgroundColor(color);
}

void KWLChatMessageCell::layoutChatCell(std::shared_ptr<KWLChatMessageModel> model) {
  KWLChatBaseCell::layoutChatCell(std::move(model));
  if (!messageModel_) return;
  isSelectedURL_ = messageModel_->selectedURL().has_value();
  isBeginSelected_ = false;
  arrowImageView_->setHidden(!isSelectedURL_);
  bgImage(messageModel_->isSender(), false);
  // A bubble shows its text once the text is measured (drawing it lays it out whole).
  messageText_->setText(messageModel_->isMeasured() ? messageModel_->shownText() : std::string());
  setDeliveryState(static_cast<int>(messageModel_->imMessage().status));
}

void KWLChatMessageCell::setDeliveryState(int state) {
  const bool own = messageModel_ && messageModel_->isSender();
  switch (state) {
    case 1:
      activity_->setHidden(!own);
      if (own) activity_->startAnimating();
      statusButton_->setHidden(true);
      break;
    case 2:
      activity_->stopAnimating();
      statusButton_->setHidden(true);
      break;
    case 0:
    case 3:
      activity_->stopAnimating();
      // Only a failed message is offered again: a pending one may still go out.
      statusButton_->setHidden(!own || state != 3);
      break;
    default: break;
  }
}

void KWLChatMessageCell::resendMessage() {
  if (!messageModel_ || messageModel_->imMessage().status != services::ImMessageStatus::Failed) return;
  std::weak_ptr<ui::AlertViewDelegate> delegate = sharedAs<KWLChatMessageCell>();
  resendAlert_ = ui::AlertView::alert("", KWLLocalizedString("重发消息"), delegate, KWLLocalizedString("取消"),
                                      {KWLLocalizedString("重发")});
  resendAlert_->show();
}

void KWLChatMessageCell::clickedButtonAtIndex(ui::AlertView& alert, long index) {
  if (&alert != resendAlert_.get() || index != 1 || !messageModel_) return;
  setDeliveryState(1);
  if (resend_) resend_(messageModel_);
}

void KWLChatMessageCell::layoutSubviews() {
  KWLChatBaseCell::layoutSubviews();
  if (!messageModel_) return;
  const ui::Rect avatar = avatarFrame();
  const ui::Size S = messageModel_->messageSize();
  const double E = isSelectedURL_ ? 10 : 0;
  const double H = contentView().bounds().height();
  const double width = S.width + 29 + E, height = S.height + 22;
  const bool own = messageModel_->isSender();
  const double x = own ? avatar.x() - 4 - width : avatar.maxX() + 4;
  const ui::Rect b{x, H - 10 - height, width, height};
  bubble_->setFrame(b);
  messageText_->setFrame({own ? b.x() + E + 12 : b.x() + 19, b.y() + 11, S.width, S.height});
  const ui::Rect mark{b.x() - 5 - 20, b.midY() - 10, 20, 20};
  activity_->setFrame(mark);
  statusButton_->setFrame(mark);
  if (own) {
    arrowImageView_->setFrame({b.x() + 5, b.midY() - 6, 9, 12});
    arrowImageView_->setTransform(ui::AffineTransform::rotation(M_PI));
  } else {
    arrowImageView_->setFrame({b.maxX() - 5 - 9, b.midY() - 6, 9, 12});
    arrowImageView_->setTransform(ui::AffineTransform::identity());
  }
}

void KWLChatMessageCell::touchesBegan(const ui::TouchSet& touches) {
  KWLChatBaseCell::touchesBegan(touches);
  if (!isSelectedURL_ || touches.empty() || !messageModel_) return;
  const ui::Point p = touches.front()->locationInView(&contentView());
  if (!bubble_->frame().contains(p)) return;
  bgImage(messageModel_->isSender(), true);
  isBeginSelected_ = true;
}

void KWLChatMessageCell::touchesEnded(const ui::TouchSet& touches) {
  KWLChatBaseCell::touchesEnded(touches);
  if (!isBeginSelected_ || !messageModel_) return;
  isBeginSelected_ = false;
  bgImage(messageModel_->isSender(), false);
  if (showWebViewWithURL_ && messageModel_->selectedURL()) showWebViewWithURL_(*messageModel_->selectedURL());
}

void KWLChatMessageCell::touchesCancelled(const ui::TouchSet& touches) {
  KWLChatBaseCell::touchesCancelled(touches);
  isBeginSelected_ = false;
  if (messageModel_) bgImage(messageModel_->isSender(), false);
}

// ---- Gift row

void KWLChatGiftCountLabel::drawTextInRect(ui::GraphicsContext& context, const ui::Rect& rect) {
  const double dx = textAlignment() == ui::TextAlignment::Left ? 1 : textAlignment() == ui::TextAlignment::Right ? -1 : 0;
  const ui::Rect moved = rect.offsetBy(dx, 0);
  // The white outline around the glyphs, then the golden fill on top.
  setTextColor(ui::Color::whiteColor());
  for (int i = 0; i < 8; ++i) {
    const double a = i * M_PI / 4;
    ui::Label::drawTextInRect(context, moved.offsetBy(1.5 * std::cos(a), 1.5 * std::sin(a)));
  }
  setTextColor(ui::Color::rgb255(255, 210, 0));
  ui::Label::drawTextInRect(context, moved);
}

KWLChatGiftCell::KWLChatGiftCell() : KWLChatBaseCell(kReuseIdentifier) {
  bubble_ = std::make_shared<ui::View>();
  bubble_->layer().setCornerRadius(8);
  bubble_->setClipsToBounds(true);
  messageLabel_ = std::make_shared<ui::Label>();
  messageLabel_->setTextColor(ui::Color::whiteColor());
  messageLabel_->setBackgroundColor(ui::Color::clearColor());
  messageLabel_->setNumberOfLines(0);
  messageLabel_->setFont(KWLConfig::baseFontWithSize(14, KWLConfig::fontWeight("Medium")));
  messageLabel_->setShadowColor(ui::Color::blackColor().withAlpha(0.5));
  messageLabel_->setShadowOffset({0, 1});
  giftImageView_ = std::make_shared<ui::ImageView>();
  giftImageView_->setBackgroundColor(ui::Color::clearColor());
  countLabel_ = std::make_shared<KWLChatGiftCountLabel>(ui::Rect{0, 0, 80, 25});
  countLabel_->setFont(KWLConfig::fontWithSize(18));
  countLabel_->setTextColor(ui::Color::rgb255(255, 210, 0));
  contentView().addSubview(bubble_);
  contentView().addSubview(messageLabel_);
  addSubview(giftImageView_);
  addSubview(countLabel_);
}

void KWLChatGiftCell::layoutChatCell(std::shared_ptr<KWLChatMessageModel> model) {
  KWLChatBaseCell::layoutChatCell(std::move(model));
  if (!messageModel_) return;
  const bool own = messageModel_->isSender();
  bubble_->setBackgroundColor(own ? ui::Color::rgb255(255, 150, 80) : ui::Color::rgb255(255, 120, 120));
  messageLabel_->setText(messageModel_->isMeasured() ? messageModel_->shownText() : std::string());
  messageLabel_->setTextAlignment(own ? ui::TextAlignment::Right : ui::TextAlignment::Left);
  countLabel_->setTextAlignment(ui::TextAlignment::Left);
  countLabel_->setText("");
  giftImageView_->cancelImageLoad();
  giftImageView_->setImage(nullptr);
  if (const Value* gift = giftDictionary(messageModel_->imMessage())) {
    const Value* url = foundation::findPath(*gift, "sponsor_url");
    if (url && url->is_string()) {
      giftImageView_->setImageWithURL(KWLUtility::imageURL(url->get<std::string>(), 3, 92, 92).value_or(""),
                                      ui::Image::named("gift_holder"));
    }
    const Value* count = foundation::findPath(*gift, "sponsor_count");
    if (count && (count->is_number() || count->is_string())) {
      countLabel_->setText("x" + (count->is_string() ? count->get<std::string>() : KWLUtility::numberConversion(*count)));
    }
  }
}

void KWLChatGiftCell::layoutSubviews() {
  KWLChatBaseCell::layoutSubviews();
  if (!messageModel_) return;
  const ui::Rect avatar = avatarFrame();
  const ui::Size S = messageModel_->messageSize();
  const double H = contentView().bounds().height();
  const bool own = messageModel_->isSender();
  const double width = S.width + 40;
  const double height = own ? S.height + 25 : 40;
  const ui::Rect b{own ? avatar.x() - 10 - width : avatar.maxX() + 10, H - 10 - height, width, height};
  bubble_->setFrame(b);
  const ui::Rect gift{own ? b.x() : b.maxX() - 46, b.maxY() - 20 - 46, 46, 46};
  giftImageView_->setFrame(gift);
  countLabel_->setFrame({gift.maxX(), b.y() - 20, 80, 20});
  messageLabel_->setFrame(own ? ui::Rect{b.x() + 38, b.y() + 10, b.width() - 48, b.height() - 23}
                              : ui::Rect{b.x() + 10, b.y() + 10, b.width() - 48, b.height() - 23});
}

// ---- Broadcast notice row

KWLChatBroadcastCell::KWLChatBroadcastCell() : KWLChatBaseCell(kReuseIdentifier) {
  setIsGroupChat(true);
  placeholder_ = std::make_shared<ui::ImageView>(ui::Rect{0, 0, 6, 6});
  placeholder_->setBackgroundColor(ui::Color::rgb255(220, 220, 220));
  placeholder_->setContentMode(ui::ContentMode::ScaleAspectFill);
  placeholder_->setClipsToBounds(true);
  placeholder_->layer().setCornerRadius(3);
  card_ = std::make_shared<ui::View>();
  card_->setBackgroundColor(ui::Color::whiteColor());
  card_->layer().setCornerRadius(3);
  card_->setClipsToBounds(true);
  cover_ = std::make_shared<ui::ImageView>();
  cover_->setContentMode(ui::ContentMode::ScaleAspectFill);
  cover_->setClipsToBounds(true);
  cover_->setBackgroundColor(ui::Color::rgb255(60, 60, 60));
  title_ = std::make_shared<ui::Label>();
  title_->setFont(KWLConfig::baseRegularFontWithSize(14));
  title_->setTextColor(KWLConfig::liveTitleColor());
  liveMark_ = std::make_shared<ui::Label>();
  liveMark_->setFont(KWLConfig::baseBoldFontWithSize(11));
  liveMark_->setTextColor(ui::Color::whiteColor());
  liveMark_->setTextAlignment(ui::TextAlignment::Center);
  liveMark_->layer().setCornerRadius(3);
  liveMark_->setClipsToBounds(true);
  card_->addSubview(cover_);
  card_->addSubview(title_);
  card_->addSubview(liveMark_);
  card_->setHidden(true);
  contentView().addSubview(placeholder_);
  contentView().addSubview(card_);
}

void KWLChatBroadcastCell::layoutChatCell(std::shared_ptr<KWLChatMessageModel> model) {
  KWLChatBaseCell::layoutChatCell(std::move(model));
  placeholder_->setHidden(false);
  card_->setHidden(true);
  if (!messageModel_) return;
  if (messageModel_->broadcast()) {
    setBroadcast(messageModel_->broadcast());
    return;
  }
  const auto id = messageModel_->broadcastID();
  if (!id) return;
  std::weak_ptr<KWLChatBroadcastCell> weak = sharedAs<KWLChatBroadcastCell>();
  std::weak_ptr<KWLChatMessageModel> weakModel = messageModel_;
  KWLNetworkingManager::postRequestWithPath(
      "/api/v4/readBroadcast", Value{{"broadcast_id", *id}},
      [weak, weakModel](const Value& reply) {
        auto broadcast = KWLBaseModel::objectWithKeyValues<KWLBroadcast>(foundation::findPath(reply, "data.broadcast"));
        auto model = weakModel.lock();
        if (!broadcast || !model) return;
        model->setBroadcast(broadcast);
        // The row may show another message by now.
        if (auto self = weak.lock(); self && self->messageModel() == model) self->setBroadcast(broadcast);
      },
      [](const net::HttpError&) {});
}

void KWLChatBroadcastCell::setBroadcast(const std::shared_ptr<KWLBroadcast>& broadcast) {
  if (!broadcast) return;
  placeholder_->setHidden(true);
  card_->setHidden(false);
  const auto media = broadcast->coverMedia();
  const auto cover = media ? media->imageURL() : std::nullopt;
  if (cover) {
    const ui::Size size = KWLLiveCardUIMark::liveCellSize();
    cover_->setImageWithURL(
        KWLUtility::imageURL(*cover, 1, int(size.width * 2), int(size.height * 2), "jpg").value_or(*cover));
  } else {
    cover_->setImage(nullptr);
  }
  title_->setText(broadcast->broadcastName().value_or(""));
  const bool live = broadcast->isLive().value_or(false);
  liveMark_->setText(KWLLocalizedString(live ? "直播中" : "已结束"));
  liveMark_->setBackgroundColor(live ? KWLConfig::defaultRedColor() : ui::Color::rgb255(150, 150, 150));
  setNeedsLayout();
}

void KWLChatBroadcastCell::layoutSubviews() {
  KWLChatBaseCell::layoutSubviews();
  if (!messageModel_) return;
  const ui::Rect avatar = avatarFrame();
  const ui::Size size = KWLLiveCardUIMark::liveCellSize();
  const double H = contentView().bounds().height();
  const bool own = messageModel_->isSender();
  const ui::Rect card{own ? avatar.x() - 15 - size.width : avatar.maxX() + 15, H - 10 - size.height, size.width,
                      size.height};
  placeholder_->setFrame(card);
  card_->setFrame(card);
  cover_->setFrame({0, 0, card.width(), card.height() - 30});
  title_->setFrame({8, card.height() - 26, card.width() - 16, 22});
  liveMark_->setFrame({8, 8, 48, 18});
}

void KWLChatBroadcastCell::touchesEnded(const ui::TouchSet& touches) {
  KWLChatBaseCell::touchesEnded(touches);
  if (messageModel_ && messageModel_->broadcast()) showBoardView(messageModel_->broadcast());
}

void KWLChatBroadcastCell::showBoardView(const std::shared_ptr<KWLBroadcast>& broadcast) {
  if (broadcast->isLive().value_or(false)) {
    KWLShellHooks::showPlayerViewControllerWithBroadcast(broadcast, 0);
    return;
  }
  endedAlert_ = ui::AlertView::alert("", KWLLocalizedString("直播已结束"), {}, KWLLocalizedString("确定"), {});
  endedAlert_->show();
}
