/*
 * Shows a conversation from two lists: messages_ holds what was loaded from the messaging client,
 * and models_ holds the rows made from it. reload() and loadEarlier() replace messages_,
 * formatMessages() then rebuilds models_, and the table reads models_ alone. Sending and incoming
 * notifications both end in reload(), so new rows come from the client's store and are not
 * appended by hand. Table and lists are changed together on the main queue, since row counts,
 * cells and heights must agree.
 */
#include "chat/KWLChatViewController.h"

#include "platform/foundation/Json.h"

#include <algorithm>
#include <cmath>

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "app/ui/UIScrollView+KWLAddition.h"
#include "app/core/KWLShellHooks.h"
#include "chat/KWLChatCells.h"
#include "chat/KWLChatConfig.h"
#include "chat/KWLChatMessageModel.h"
#include "chat/KWLTimeInterval.h"
#include "network/KWLNetworkingManager.h"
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
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"

using foundation::Value;
using services::ImChatType;
using services::ImMessage;

namespace {

constexpr const char* kLog = "KWLChatViewController";
constexpr double kInputBarHeight = 50;
// A message more than this far from the one before it opens a time group.
constexpr double kTimeGroupMs = 1800 * 1000.0;

// Strips blanks from both ends: "  hi \n" has its first kept character at 2 and its last at 3, so
// 2 characters are copied. Text of blanks alone returns early, as there is no position to count
// from.
std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

KWLChatViewController::KWLChatViewController(std::string conversationId, std::string title, ImChatType chatType)
    : conversationId_(std::move(conversationId)), title_(std::move(title)), chatType_(chatType) {}

KWLChatViewController::~KWLChatViewController() = default;

void KWLChatViewController::closeAction() {
  auto* nav = navigationController();
  if (!nav) return;
  if (nav->viewControllers().size() <= 1) {
    nav->dismissViewController(true);
  } else {
    nav->popViewController(true);
  }
}

void KWLChatViewController::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  setTitle(title_);
  view()->setBackgroundColor(KWLConfig::defaultBackgroudColor());
  // The group case comes first: a group opened from a profile card gets the settings button and
  // keeps its back button.
  if (chatType_ == ImChatType::GroupChat) {
    std::weak_ptr<KWLChatViewController> self = sharedAs<KWLChatViewController>();
    navigationItem().setRightBarButtonItem(ui::BarButtonItem::withTitle(
        KWLLocalizedString("群设置"), ui::BarButtonItemStyle::Plain, [self](ui::BarButtonItem&) {
          if (auto chat = self.lock()) chat->showGroupSettings();
        }));
  } else if (isFromProfileCard_) {
    std::weak_ptr<KWLChatViewController> self = sharedAs<KWLChatViewController>();
    navigationItem().setHidesBackButton(true);
    navigationItem().setLeftBarButtonItems({});
    navigationItem().setRightBarButtonItem(
        ui::BarButtonItem::withImage(ui::Image::named("btn_close"), [self](ui::BarButtonItem&) {
          if (auto chat = self.lock()) chat->closeAction();
        }));
  }
  table_ = std::make_shared<ui::TableView>(ui::Rect{}, ui::TableViewStyle::Plain);
  table_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
  table_->setBackgroundColor(KWLConfig::defaultBackgroudColor());
  // The controller owns the table, so the table is given weak references back to it.
  table_->setDataSource(weakAs<ui::TableViewDataSource>());
  table_->setDelegate(weakAs<ui::TableViewDelegate>());
  view()->addSubview(table_);
  {
    // Pulling down at the top shows the page of earlier messages.
    std::weak_ptr<KWLChatViewController> self = sharedAs<KWLChatViewController>();
    kwl_addGifRefreshHeaderWithHandler(*table_, [self] {
      auto chat = self.lock();
      if (!chat) return;
      chat->loadEarlier();
      // Ended whether or not a page was found; otherwise the header would go on spinning at the
      // start of the history.
      kwl_refreshHeaderEndRefreshing(*chat->table_);
    });
  }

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
  // The controller owns the controls that store these handlers, so the handlers hold it weakly to
  // avoid a cycle.
  std::weak_ptr<KWLChatViewController> weak = sharedAs<KWLChatViewController>();
  sendButton_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto self = weak.lock()) self->sendText();
  });
  // The keyboard's return key takes the same path as the send button.
  inputField_->addAction(ui::ControlEvent::EditingDidEndOnExit, [weak](ui::Control&) {
    if (auto self = weak.lock()) self->sendText();
  });
  inputBar_->addSubview(inputField_);
  inputBar_->addSubview(sendButton_);
  view()->addSubview(inputBar_);

  auto& center = foundation::NotificationCenter::defaultCenter();
  // The id is copied into the handler so that notifications for other conversations can be dropped
  // without touching the controller.
  const auto refresh = [weak, id = conversationId_](const foundation::Notification& n) {
    const Value* c = foundation::findPath(n.userInfo(), "message.conversation_id");
    if (!c || !c->is_string() || c->get<std::string>() != id) return;
    // reload() changes the table, so it must run on the main queue. The weak pointer is locked
    // only there, because the screen may close while the block waits.
    foundation::mainQueue().async([weak] {
      if (auto self = weak.lock()) self->reload();
    });
  };
  observers_.push_back(center.addObserver(KWLChatReceiveMessageNotification, refresh));
  observers_.push_back(center.addObserver(KWLChatReceiveSendMessageNotification, refresh));
  // Last, because it needs the table. The table has no height yet, so the scroll to the newest
  // message is left to viewDidLayoutSubviews().
  reload();
}

void KWLChatViewController::showGroupSettings() {
  auto* nav = navigationController();
  if (!nav) return;
  // Used as it stands when the client does not list this conversation: the settings then get the
  // id and type only. A listed entry replaces it and brings its stored ext, from which the group's
  // name and owner are read.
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

// For a view of 375 by 667 the table runs from 64 to 617 and the bar fills the last 50 points. In
// the bar the field spans 10 to 295 and the button 303 to 365, both 34 high.
void KWLChatViewController::viewDidLayoutSubviews() {
  KWLBaseViewController::viewDidLayoutSubviews();
  const ui::Rect b = view()->bounds();
  const double top = 64;
  table_->setFrame({0, top, b.width(), b.height() - top - kInputBarHeight});
  inputBar_->setFrame({0, b.height() - kInputBarHeight, b.width(), kInputBarHeight});
  inputField_->setFrame({10, 8, b.width() - 90, kInputBarHeight - 16});
  sendButton_->setFrame({b.width() - 72, 8, 62, kInputBarHeight - 16});
  // The table's height may just have changed, and the bottom offset depends on it. A layout pass
  // therefore also brings a reader of older messages back to the newest one.
  scrollToBottom();
}

// Reads the newest part of the conversation again, marks it read and scrolls to the end. It can
// run many times, and pages added by loadEarlier() are kept because the request grows with the
// number of messages held.
void KWLChatViewController::reload() {
  auto client = services::ImClient::shared();
  // The newest messages down to the oldest one shown (earlier pages stay).
  const std::string oldest = messages_.empty() ? std::string() : messages_.front().messageId;
  // The extra 50 leave room for messages that came since the last load: with 20 held, 70 are
  // requested.
  const int limit = messages_.empty() ? kPageSize : static_cast<int>(messages_.size()) + 50;
  auto loaded = client->loadMessages(conversationId_, limit);
  if (!oldest.empty()) {
    // Cuts what lies before the oldest message already held. If 3 of 70 loaded are new, the 47
    // older ones go and 23 remain. When that message is not in the result, the whole result is
    // kept.
    auto it = std::find_if(loaded.begin(), loaded.end(), [&](const ImMessage& m) { return m.messageId == oldest; });
    if (it != loaded.end()) loaded.erase(loaded.begin(), it);
  }
  messages_ = std::move(loaded);
  formatMessages();
  // What is on screen is read.
  if (auto marked = client->markAllMessagesAsRead(conversationId_); marked && *marked > 0) {
    // Announced only when something really went from unread to read, so a refresh without news
    // causes no update.
    KWLEaseSDKHelper::shareHelper().didUnreadMessagesCountChanged();
  }
  // The lists are already up to date here; without a view there is just nothing to redraw.
  if (!table_) return;
  table_->reloadData();
  scrollToBottom();
}

bool KWLChatViewController::loadEarlier() {
  if (messages_.empty()) return false;
  // The search starts from the first entry of messages_, not of models_, so a message that has no
  // row still counts as the oldest one.
  auto older = services::ImClient::shared()->loadMessagesBefore(conversationId_, messages_.front().messageId, kPageSize);
  if (older.empty()) return false;
  const std::size_t added = older.size();
  older.insert(older.end(), messages_.begin(), messages_.end());
  messages_ = std::move(older);
  formatMessages();
  if (table_) {
    table_->reloadData();
    // The new rows must be laid out first, so that the offset is set against the grown content.
    table_->layoutIfNeeded();
    // The row that was on top stays in view under the new ones.
    double y = 0;
    for (std::size_t i = 0; i < added && i < models_.size(); ++i) y += models_[i]->cellHeight();
    // Content starts at an offset of minus the top inset, so the inset is taken off to place a row
    // just below it.
    table_->setContentOffset({0, y - table_->contentInset().top});
  }
  return true;
}

// Rebuilds every row from messages_. Messages left out get no model but stay in messages_, so a
// row number is an index into models_ only.
void KWLChatViewController::formatMessages() {
  models_.clear();
  // Taken once, so that all rows of one pass are judged and built under the same context.
  const auto context = KWLMessageContext::current();
  double lastTag = -1;
  for (const auto& m : messages_) {
    // Kinds this app does not show are left out.
    if (KWLMessageExtension::kwlBodyType(m, context) == 5) continue;
    std::optional<std::string> time;
    const double stamp = static_cast<double>(m.timestampMs);
    // The distance is measured from the last message that got a time, not from the previous
    // message. With messages at 10:00, 10:20 and 10:40 the first and third get one: 10:40 is 40
    // minutes after 10:00, over the limit of 30. The negative start value gives the first row a
    // time.
    if (lastTag < 0 || std::abs(stamp - lastTag) > kTimeGroupMs) {
      time = KWLTimeInterval::chatMessageFromTimeFromSecond(stamp);
      lastTag = stamp;
    }
    models_.push_back(std::make_shared<KWLChatMessageModel>(m, time, context));
  }
}

void KWLChatViewController::scrollToBottom() {
  // The newest message at the bottom edge; a short conversation stays at the top.
  table_->layoutIfNeeded();
  const double visible = table_->bounds().height();
  // Before the first layout there is no height to scroll in.
  if (visible <= 0) return;
  // Content of 900 in a table of 553 gives 347; content of 300 would give a negative offset, so 0
  // is used.
  table_->setContentOffset({0, std::max(0.0, table_->contentSize().height - visible)});
}

// Settles the sender, then the text, then the receiver, and returns false at the first one
// lacking. The field is emptied only after a message was made, so a failed attempt can be repeated
// without typing again.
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
    // In a one-to-one chat the conversation id is the other user's id as text. std::stoll throws
    // when it does not start with a number or is too large, and nothing is sent then.
    try {
      other.setUserID(std::stoll(conversationId_));
    } catch (...) {
      foundation::logWarning(kLog, "this conversation has no user to send to");
      return false;
    }
    // The screen knows the other user only by its title, so the title serves as the name.
    other.setUserName(title_);
    sent = KWLEaseSDK::shareInstance().sendChatMessage(text, *me, other, conversationId_);
  } else {
    // A group message carries its sender in ext, next to the text. A missing name is written as
    // null, so the "title" key is present either way.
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
  return section == 0 ? static_cast<long>(models_.size()) : 0;
}

std::shared_ptr<ui::TableViewCell> KWLChatViewController::cellForRow(ui::TableView& table, ui::IndexPath path) {
  std::shared_ptr<KWLChatMessageModel> model;
  if (path.row >= 0 && static_cast<std::size_t>(path.row) < models_.size()) model = models_[static_cast<std::size_t>(path.row)];
  // A path outside the list leaves the model null and falls back to the text cell, since the table
  // must get a cell in any case.
  const int kind = model ? model->msgType() : 1;
  // Each kind has its own identifier, so a reused cell already has the class that the row needs.
  const char* identifier = kind == 2   ? KWLChatGiftCell::kReuseIdentifier
                           : kind == 3 ? KWLChatBroadcastCell::kReuseIdentifier
                                       : KWLChatMessageCell::kReuseIdentifier;
  auto cell = std::dynamic_pointer_cast<KWLChatBaseCell>(table.dequeueReusableCell(identifier, path));
  if (!cell) {
    if (kind == 2) cell = std::make_shared<KWLChatGiftCell>();
    else if (kind == 3) cell = std::make_shared<KWLChatBroadcastCell>();
    else cell = std::make_shared<KWLChatMessageCell>();
    // Handlers and the group flag depend on the screen and not on the row, so they are set once,
    // when the cell is made, and stay valid on reuse.
    if (kind != 3) cell->setIsGroupChat(chatType_ != ImChatType::Chat);
    std::weak_ptr<KWLChatViewController> weak = sharedAs<KWLChatViewController>();
    cell->setGetUserInfoBlock([weak](std::int64_t id) {
      if (auto self = weak.lock()) self->showUser(id);
    });
    if (auto text = std::dynamic_pointer_cast<KWLChatMessageCell>(cell)) {
      text->setShowWebViewWithURL([weak](const std::string& url) {
        if (auto self = weak.lock()) KWLShellHooks::skipURL(url, self, KWLURLSkipSource::InApp);
      });
      // The message to resend comes in as the argument, so a reused cell does not resend the
      // message of an earlier row.
      text->setResend([](const std::shared_ptr<KWLChatMessageModel>& m) {
        KWLEaseSDK::shareInstance().resendMessage(m->imMessage());
      });
    }
  }
  // Done for new and reused cells alike, since a reused one still shows its former row.
  cell->layoutChatCell(model);
  return cell;
}

// loadEarlier() adds up the same cellHeight() values to hold the scroll position, so a change of
// row height must be made in the model and not here.
std::optional<double> KWLChatViewController::heightForRow(ui::TableView&, ui::IndexPath path) {
  if (path.row < 0 || static_cast<std::size_t>(path.row) >= models_.size()) return 44.0;
  return models_[static_cast<std::size_t>(path.row)]->cellHeight();
}

// The reply handlers do not use the controller, so the card can still open after this chat is
// closed. A failed request or a reply without a user shows nothing.
void KWLChatViewController::showUser(std::int64_t userId) {
  KWLNetworkingManager::postRequestWithPath(
      "/api/v4/readUser", Value{{"user_id", userId}},
      [](const Value& reply) {
        if (auto user = KWLBaseModel::objectWithKeyValues<KWLUser>(foundation::findPath(reply, "data.user"))) {
          KWLShellHooks::showProfileCard(user);
        }
      },
      [](const net::HttpError&) {});
}
