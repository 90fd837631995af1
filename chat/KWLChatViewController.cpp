#include "chat/KWLChatViewController.h"

#include "platform/foundation/Json.h"

#include <algorithm>

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "chat/KWLChatConfig.h"
#include "chat/KWLConversationModel.h"
#include "chat/KWLGroupSettingsViewController.h"
#include "chat/KWLEaseSDK.h"
#include "chat/KWLEaseSDKHelper.h"
#include "chat/KWLMessageExtension.h"
#include "models/app/KWLUser.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/services/ImClient.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"

using foundation::Value;
using services::ImChatType;
using services::ImMessage;

namespace {

constexpr const char* kLog = "KWLChatViewController";
constexpr double kInputBarHeight = 50;
constexpr double kBubbleMaxWidth = 230;
constexpr const char* kCellIdentifier = "KWLChatTextCell";

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// One text message: a bubble on the right for the user's own, on the left for others'.
class KWLChatTextCell : public ui::TableViewCell {
 public:
  KWLChatTextCell() : ui::TableViewCell(ui::TableViewCellStyle::Default, kCellIdentifier) {
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    // The screen's grey shows around the bubbles.
    setBackgroundColor(ui::Color::clearColor());
    contentView().setBackgroundColor(ui::Color::clearColor());
    bubble_ = std::make_shared<ui::Label>();
    bubble_->setFont(KWLConfig::baseRegularFontWithSize(15));
    bubble_->setNumberOfLines(0);
    bubble_->setClipsToBounds(true);
    bubble_->layer().setCornerRadius(8);
    state_ = std::make_shared<ui::Label>();
    state_->setFont(KWLConfig::baseRegularFontWithSize(11));
    state_->setTextColor(ui::Color::rgb255(174, 174, 174));
    contentView().addSubview(bubble_);
    contentView().addSubview(state_);
  }
  static ui::Size bubbleSize(const std::string& text) {
    ui::Label probe;
    probe.setFont(KWLConfig::baseRegularFontWithSize(15));
    probe.setNumberOfLines(0);
    probe.setText(text);
    const ui::Size fit = probe.sizeThatFits({kBubbleMaxWidth - 20, 10000});
    return {std::min(kBubbleMaxWidth, fit.width + 20), fit.height + 16};
  }
  void fill(const ImMessage& m, bool mine, const std::string& text) {
    mine_ = mine;
    bubble_->setText(text);
    bubble_->setTextColor(mine ? ui::Color::whiteColor() : ui::Color::rgb255(60, 60, 60));
    bubble_->setBackgroundColor(mine ? KWLConfig::defaultRedColor() : ui::Color::whiteColor());
    bubble_->setTextAlignment(ui::TextAlignment::Center);
    // The send state of the user's own texts: a failed one says so.
    state_->setText(mine && m.status == services::ImMessageStatus::Failed ? KWLLocalizedString("发送失败") : "");
    size_ = bubbleSize(text);
    setNeedsLayout();
  }
  void layoutSubviews() override {
    ui::TableViewCell::layoutSubviews();
    const double W = contentView().bounds().width();
    const double x = mine_ ? W - 12 - size_.width : 12;
    bubble_->setFrame({x, 6, size_.width, size_.height});
    state_->setFrame({mine_ ? x - 64 : x + size_.width + 4, 6 + size_.height - 16, 60, 16});
    state_->setTextAlignment(mine_ ? ui::TextAlignment::Right : ui::TextAlignment::Left);
  }

 private:
  std::shared_ptr<ui::Label> bubble_;
  std::shared_ptr<ui::Label> state_;
  ui::Size size_{};
  bool mine_ = false;
};

}  // namespace

KWLChatViewController::KWLChatViewController(std::string conversationId, std::string title, ImChatType chatType)
    : conversationId_(std::move(conversationId)), title_(std::move(title)), chatType_(chatType) {}

KWLChatViewController::~KWLChatViewController() = default;

void KWLChatViewController::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  setTitle(title_);
  view()->setBackgroundColor(KWLConfig::defaultBackgroudColor());
  if (chatType_ == ImChatType::GroupChat) {
    std::weak_ptr<KWLChatViewController> self = sharedAs<KWLChatViewController>();
    navigationItem().setRightBarButtonItem(ui::BarButtonItem::withTitle(
        KWLLocalizedString("群设置"), ui::BarButtonItemStyle::Plain, [self](ui::BarButtonItem&) {
          if (auto chat = self.lock()) chat->showGroupSettings();
        }));
  }
  table_ = std::make_shared<ui::TableView>(ui::Rect{}, ui::TableViewStyle::Plain);
  table_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
  table_->setBackgroundColor(KWLConfig::defaultBackgroudColor());
  table_->setDataSource(weakAs<ui::TableViewDataSource>());
  table_->setDelegate(weakAs<ui::TableViewDelegate>());
  view()->addSubview(table_);

  inputBar_ = std::make_shared<ui::View>();
  inputBar_->setBackgroundColor(ui::Color::rgb255(246, 246, 246));
  inputField_ = std::make_shared<ui::TextField>();
  inputField_->setBorderStyle(ui::TextBorderStyle::RoundedRect);
  inputField_->setBackgroundColor(ui::Color::whiteColor());
  inputField_->setFont(KWLConfig::baseRegularFontWithSize(15));
  inputField_->setPlaceholder(KWLLocalizedString("说点什么..."));
  sendButton_ = std::make_shared<ui::Button>();
  sendButton_->setTitle(KWLLocalizedString("发送"));
  sendButton_->setTitleColor(ui::Color::whiteColor());
  sendButton_->setBackgroundColor(KWLConfig::defaultRedColor());
  sendButton_->layer().setCornerRadius(4);
  std::weak_ptr<KWLChatViewController> weak = sharedAs<KWLChatViewController>();
  sendButton_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto self = weak.lock()) self->sendText();
  });
  inputField_->addAction(ui::ControlEvent::EditingDidEndOnExit, [weak](ui::Control&) {
    if (auto self = weak.lock()) self->sendText();
  });
  inputBar_->addSubview(inputField_);
  inputBar_->addSubview(sendButton_);
  view()->addSubview(inputBar_);

  auto& center = foundation::NotificationCenter::defaultCenter();
  const auto refresh = [weak, id = conversationId_](const foundation::Notification& n) {
    const Value* c = foundation::findPath(n.userInfo(), "message.conversation_id");
    if (!c || !c->is_string() || c->get<std::string>() != id) return;
    foundation::mainQueue().async([weak] {
      if (auto self = weak.lock()) self->reload();
    });
  };
  observers_.push_back(center.addObserver(KWLChatReceiveMessageNotification, refresh));
  observers_.push_back(center.addObserver(KWLChatReceiveSendMessageNotification, refresh));
  reload();
}

void KWLChatViewController::showGroupSettings() {
  auto* nav = navigationController();
  if (!nav) return;
  services::ImConversation conversation;
  conversation.conversationId = conversationId_;
  conversation.type = chatType_;
  for (const auto& c : services::ImClient::shared()->conversations()) {
    if (c.conversationId == conversationId_) conversation = c;
  }
  auto settings = KWLGroupSettingsViewController::create(std::make_shared<KWLConversationModel>(conversation));
  settings->setHidesBottomBarWhenPushed(true);
  nav->pushViewController(settings, true);
}

void KWLChatViewController::viewDidLayoutSubviews() {
  KWLBaseViewController::viewDidLayoutSubviews();
  const ui::Rect b = view()->bounds();
  const double top = 64;
  table_->setFrame({0, top, b.width(), b.height() - top - kInputBarHeight});
  inputBar_->setFrame({0, b.height() - kInputBarHeight, b.width(), kInputBarHeight});
  inputField_->setFrame({10, 8, b.width() - 90, kInputBarHeight - 16});
  sendButton_->setFrame({b.width() - 72, 8, 62, kInputBarHeight - 16});
  scrollToBottom();
}

void KWLChatViewController::reload() {
  auto client = services::ImClient::shared();
  messages_ = client->loadMessages(conversationId_, kPageSize);
  // What is on screen is read.
  if (auto marked = client->markAllMessagesAsRead(conversationId_); marked && *marked > 0) {
    KWLEaseSDKHelper::shareHelper().didUnreadMessagesCountChanged();
  }
  if (!table_) return;
  table_->reloadData();
  scrollToBottom();
}

void KWLChatViewController::scrollToBottom() {
  // The newest message at the bottom edge; a short conversation stays at the top.
  table_->layoutIfNeeded();
  const double visible = table_->bounds().height();
  if (visible <= 0) return;
  table_->setContentOffset({0, std::max(0.0, table_->contentSize().height - visible)});
}

bool KWLChatViewController::sendText() {
  const std::string text = trimmed(inputField_->text());
  auto me = KWLUtility::currentUser();
  if (!me || !me->userID()) {
    // The stored session without the full record: its id and name do for the sender.
    const auto id = KWLUtility::currentUserId();
    if (!id) return false;
    me = std::make_shared<KWLUser>();
    me->setUserID(*id);
    me->setUserName(KWLUtility::currentUserName());
  }
  if (text.empty()) return false;
  std::optional<ImMessage> sent;
  if (chatType_ == ImChatType::Chat) {
    KWLUser other;
    try {
      other.setUserID(std::stoll(conversationId_));
    } catch (...) {
      foundation::logWarning(kLog, "this conversation has no user to send to");
      return false;
    }
    other.setUserName(title_);
    sent = KWLEaseSDK::shareInstance().sendChatMessage(text, *me, other, conversationId_);
  } else {
    const Value ext = {{"extra",
                        {{"from", {{"id", *me->userID()}, {"title", me->userName() ? Value(*me->userName()) : Value(nullptr)}}},
                         {"type", "group"},
                         {"show_type", "text_conversation"}}}};
    sent = KWLEaseSDK::shareInstance().sendTextMessage(text, std::to_string(*me->userID()), conversationId_, 1,
                                                       conversationId_, ext);
  }
  if (!sent) return false;
  inputField_->setText("");
  reload();
  return true;
}

long KWLChatViewController::numberOfRows(ui::TableView&, long section) {
  return section == 0 ? static_cast<long>(messages_.size()) : 0;
}

std::shared_ptr<ui::TableViewCell> KWLChatViewController::cellForRow(ui::TableView& table, ui::IndexPath path) {
  auto cell = std::dynamic_pointer_cast<KWLChatTextCell>(table.dequeueReusableCell(kCellIdentifier, path));
  if (!cell) cell = std::make_shared<KWLChatTextCell>();
  if (path.row >= 0 && static_cast<std::size_t>(path.row) < messages_.size()) {
    const ImMessage& m = messages_[static_cast<std::size_t>(path.row)];
    const auto me = KWLUtility::currentUserId();
    cell->fill(m, me && m.from == std::to_string(*me), KWLMessageExtension::kwlBodyText(m, KWLMessageContext::current()));
  }
  return cell;
}

std::optional<double> KWLChatViewController::heightForRow(ui::TableView&, ui::IndexPath path) {
  if (path.row < 0 || static_cast<std::size_t>(path.row) >= messages_.size()) return 44.0;
  const ImMessage& m = messages_[static_cast<std::size_t>(path.row)];
  return KWLChatTextCell::bubbleSize(KWLMessageExtension::kwlBodyText(m, KWLMessageContext::current())).height + 12;
}
