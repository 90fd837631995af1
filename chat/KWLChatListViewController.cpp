#include "chat/KWLChatListViewController.h"

#include <algorithm>
#include <map>

#include "platform/foundation/Json.h"

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "chat/KWLCVSExtension.h"
#include "chat/KWLChatConfig.h"
#include "chat/KWLChatMessageViewController.h"
#include "chat/KWLConversationModel.h"
#include "chat/KWLEaseSDK.h"
#include "chat/KWLEaseSDKHelper.h"
#include "chat/KWLGroupMemberCards.h"
#include "chat/KWLMessageExtension.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/services/ImClient.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextLayout.h"

using foundation::Value;
using services::ImChatType;
using services::ImConversation;

namespace {
constexpr const char* kLog = "KWLChatListViewController";
// What a row shows of a title or a text, on its one line (then an ellipsis).
constexpr ui::TextLayout::ShownTextBounds kShownInARow{1 << 20, 8, 120};

std::string textAt(const Value& v, std::string_view path) {
  const Value* x = foundation::findPath(v, path);
  return x && x->is_string() ? x->get<std::string>() : std::string();
}
}  // namespace

KWLChatListViewController::KWLChatListViewController() = default;
KWLChatListViewController::~KWLChatListViewController() = default;

std::optional<KWLChatListRow> KWLChatListViewController::rowOf(const ImConversation& c) {
  return rowOf(c, KWLMessageContext::current());
}

std::optional<KWLChatListRow> KWLChatListViewController::rowOf(const ImConversation& c,
                                                               const KWLMessageContext& context) {
  const services::ImMessage* latest = c.latestMessage.empty() ? nullptr : &c.latestMessage.front();
  KWLChatListRow row;
  row.conversationId = c.conversationId;
  row.unread = c.unreadCount;
  row.customerService = !context.customerServiceID.empty() && c.conversationId == context.customerServiceID;
  if (c.type == ImChatType::GroupChat) {
    if (KWLCVSExtension::kwlType(c.ext) != 1) return std::nullopt;
    // A group the user is no longer in is not listed (and stays on this device).
    if (!KWLEaseSDKHelper::shareHelper().isJoinedGroup(c.conversationId)) return std::nullopt;
    row.group = true;
    row.title = KWLCVSExtension::kwllistCellTitle(c.ext, true);
    if (const Value* avatars = foundation::findPath(c.ext, "avatar_urls"); avatars && avatars->is_array() &&
                                                                           !avatars->empty() && (*avatars)[0].is_string()) {
      row.avatarURL = (*avatars)[0].get<std::string>();
      for (const auto& a : *avatars) {
        if (a.is_string()) row.avatarURLs.push_back(a.get<std::string>());
      }
    }
  } else if (c.type == ImChatType::Chat) {
    if (latest && KWLMessageExtension::isStranger(*latest, context)) return std::nullopt;
    if (!latest && !row.customerService) return std::nullopt;
    // The other person's card: "from" when they sent the last message, else "to".
    if (latest) {
      const auto from = KWLMessageExtension::fromUserID(*latest);
      const bool theirs = from && std::to_string(*from) == c.conversationId;
      row.title = textAt(latest->ext, theirs ? "from.title" : "to.title");
      const Value* avatars = foundation::findPath(latest->ext, theirs ? "from.avatar_urls" : "to.avatar_urls");
      if (avatars && avatars->is_array() && !avatars->empty() && (*avatars)[0].is_string()) {
        row.avatarURL = (*avatars)[0].get<std::string>();
      }
    }
    if (row.title.empty()) row.title = row.customerService ? KWLLocalizedString("直播小助手") : c.conversationId;
  } else {
    return std::nullopt;
  }
  if (latest) {
    row.message = KWLMessageExtension::kwlBodyText(*latest, context);
    row.time = KWLMessageExtension::kwlTime(*latest);
  }
  // A row shows one line of each: a sender's text of thousands of characters would be laid
  // out whole to show its first few.
  row.title = ui::TextLayout::boundedForShowing(row.title, kShownInARow);
  row.message = ui::TextLayout::boundedForShowing(row.message, kShownInARow);
  return row;
}

void KWLChatListViewController::viewDidLoad() {
  KWLBaseTableViewController::viewDidLoad();
  KWLEaseSDKHelper::shareHelper().relogin();
  setTitle(KWLLocalizedString("系统消息"));
  if (showCloseButton_) {
    std::weak_ptr<KWLChatListViewController> self = sharedAs<KWLChatListViewController>();
    navigationItem().setLeftBarButtonItem(ui::BarButtonItem::withImage(ui::Image::named("btn-close"), [self](ui::BarButtonItem&) {
      auto list = self.lock();
      if (list && list->navigationController()) list->navigationController()->dismissViewController(true);
    }));
  }
  auto table = tableView();
  table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
  table->setBackgroundColor(KWLConfig::defaultBackgroudColor());
  auto background = std::make_shared<ui::View>();
  background->setBackgroundColor(ui::Color::patternImage(ui::Image::named("bg-pattern")));
  table->setBackgroundView(background);
  // The rows start below the navigation bar.
  table->setContentInset({64, 0, 0, 0});
  table->setContentOffset({0, -64});
  table->registerCellClass<KWLChatListCell>(KWLChatListCell::kReuseIdentifier);
  table->setDataSource(weakAs<ui::TableViewDataSource>());
  table->setDelegate(weakAs<ui::TableViewDelegate>());
  chatBaseLoadTableData();

  std::weak_ptr<KWLChatListViewController> weak = sharedAs<KWLChatListViewController>();
  auto& center = foundation::NotificationCenter::defaultCenter();
  observers_.push_back(center.addObserver(KWLChatReceiveMessageNotification, [weak](const foundation::Notification& n) {
    const Value& info = n.userInfo();
    const Value* kind = foundation::find(info, "kwlChatType");
    // Strangers' and follower groups' messages change nothing here.
    if (!kind || !kind->is_number() || kind->get<int>() == 1 || kind->get<int>() == 2) return;
    const std::string id = textAt(info, "message.conversation_id");
    foundation::mainQueue().async([weak, id] {
      if (auto self = weak.lock()) self->moveToTop(id);
    });
  }));
  observers_.push_back(center.addObserver(KWLChatGroupListUpdateNotification, [weak](const foundation::Notification&) {
    foundation::mainQueue().async([weak] {
      // Groups read from the server: an empty list loads again.
      if (auto self = weak.lock(); self && self->rows_.empty()) self->chatBaseLoadTableData();
    });
  }));
  observers_.push_back(center.addObserver(KWLChatRemoveGroupFromYunbaNotification, [weak](const foundation::Notification& n) {
    // The user is no longer in the group: its chat closes and the conversation goes.
    const std::string id = textAt(n.userInfo(), "group_id");
    foundation::mainQueue().async([weak, id] {
      auto self = weak.lock();
      if (!self || id.empty()) return;
      if (auto client = services::ImClient::shared()) client->deleteConversation(id);
      if (auto* nav = self->navigationController()) {
        const auto& stack = nav->viewControllers();
        const bool open = std::any_of(stack.begin(), stack.end(), [&](const auto& screen) {
          auto chat = std::dynamic_pointer_cast<KWLChatMessageViewController>(screen);
          return chat && chat->conversationId() == id;
        });
        if (open) nav->popToViewController(self.get(), true);
      }
      self->chatBaseLoadTableData();
    });
  }));
  observers_.push_back(center.addObserver(KWLChatGroupInfoUpdateNotification, [weak](const foundation::Notification& n) {
    const std::string id = textAt(n.userInfo(), "group_id");
    foundation::mainQueue().async([weak, id] {
      if (auto self = weak.lock()) self->updateGroup(id);
    });
  }));
  observers_.push_back(center.addObserver("KWLBroadcastStartNotification", [weak](const foundation::Notification&) {
    foundation::mainQueue().async([weak] {
      if (auto self = weak.lock()) self->startBroadcast();
    });
  }));
  observers_.push_back(center.addObserver(KWLChatReceiveSendMessageNotification, [weak](const foundation::Notification& n) {
    if (foundation::find(n.userInfo(), "error")) return;  // a failed send changes nothing
    const std::string id = textAt(n.userInfo(), "message.conversation_id");
    foundation::mainQueue().async([weak, id] {
      if (auto self = weak.lock()) self->moveToTop(id);
    });
  }));
}

void KWLChatListViewController::chatBaseLoadTableData() {
  auto client = services::ImClient::shared();
  auto conversations = client->conversations();
  std::stable_sort(conversations.begin(), conversations.end(), [](const ImConversation& a, const ImConversation& b) {
    if ((a.unreadCount > 0) != (b.unreadCount > 0)) return a.unreadCount > 0;
    const auto time = [](const ImConversation& c) { return c.latestMessage.empty() ? 0 : c.latestMessage.front().timestampMs; };
    return time(a) > time(b);
  });
  const auto context = KWLMessageContext::current();
  rows_.clear();
  membersAsked_.clear();
  for (const auto& c : conversations) {
    if (auto row = rowOf(c, context)) {
      rows_.push_back(std::move(*row));
      readSenderCard(c);
      continue;
    }
    const bool followerGroup = c.type == ImChatType::GroupChat && KWLCVSExtension::kwlType(c.ext) == 2;
    const bool emptyChat = c.type == ImChatType::Chat && c.latestMessage.empty() &&
                           c.conversationId != context.customerServiceID;
    if (followerGroup || emptyChat) {
      (void)client->markAllMessagesAsRead(c.conversationId);
      if (auto s = client->deleteConversation(c.conversationId); !s) foundation::logWarning(kLog, s.error().message);
    }
  }
  tableView()->reloadData();
}

void KWLChatListViewController::moveToTop(const std::string& conversationId) {
  if (conversationId.empty()) return;
  std::optional<KWLChatListRow> fresh;
  for (const auto& c : services::ImClient::shared()->conversations()) {
    if (c.conversationId != conversationId) continue;
    fresh = rowOf(c);
    if (fresh) readSenderCard(c);
  }
  std::erase_if(rows_, [&](const KWLChatListRow& r) { return r.conversationId == conversationId; });
  if (fresh) rows_.insert(rows_.begin(), std::move(*fresh));
  tableView()->reloadData();
}

void KWLChatListViewController::updateGroup(const std::string& groupId) {
  if (groupId.empty()) return;
  const bool listed = std::any_of(rows_.begin(), rows_.end(), [&](const auto& r) { return r.conversationId == groupId; });
  if (!listed) return;
  refreshRow(groupId);
  // The group's settings, if open, read the group again.
  foundation::NotificationCenter::defaultCenter().post(KWLChatGroupSettingUpdateNotification, nullptr,
                                                       Value{{"group_id", groupId}});
}

void KWLChatListViewController::refreshRow(const std::string& conversationId) {
  for (auto& c : services::ImClient::shared()->conversations()) {
    if (c.conversationId != conversationId) continue;
    auto fresh = rowOf(c);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      if (rows_[i].conversationId != conversationId) continue;
      if (!fresh) break;
      rows_[i] = *fresh;
      if (isViewLoaded()) {
        // The row shows its new content; its swipe buttons keep their widths.
        if (auto cell = std::dynamic_pointer_cast<KWLChatListCell>(tableView()->cellForRow({0, static_cast<long>(i)}))) {
          cell->setupChatListCellWithConversation(rows_[i]);
        }
      }
      break;
    }
  }
}

// A listed group whose last text names a sender without a card here reads the group's members
// (once per load of the list) and then shows its row again, with the sender's name.
void KWLChatListViewController::readSenderCard(const ImConversation& group) {
  if (group.latestMessage.empty() || !KWLMessageExtension::lacksSenderCard(group.latestMessage.front())) return;
  const auto id = KWLConversationModel(group).kwlConversationID();
  if (!id || !membersAsked_.insert(group.conversationId).second) return;
  std::weak_ptr<KWLChatListViewController> weak = sharedAs<KWLChatListViewController>();
  KWLGroupMemberCards::shareInstance().load(group.conversationId, *id, [weak, groupId = group.conversationId] {
    if (auto self = weak.lock()) self->refreshRow(groupId);
  });
}

void KWLChatListViewController::startBroadcast() {
  auto* nav = navigationController();
  if (!nav) return;
  auto self = sharedAs<KWLChatListViewController>();
  nav->popToViewController(self.get(), false);
  // Then the list itself goes; as its navigation's root it stays.
  if (nav->viewControllers().size() > 1 && nav->viewControllers().back() == self) nav->popViewController(false);
}

void KWLChatListViewController::chatBaseShowGroupMessageController(const std::string& conversationId) {
  services::ImConversation conversation;
  conversation.conversationId = conversationId;
  bool found = false;
  for (auto& c : services::ImClient::shared()->conversations()) {
    if (c.conversationId == conversationId) {
      conversation = std::move(c);
      found = true;
    }
  }
  if (!found) return;
  chatID_ = conversationId;
  auto chat = std::make_shared<KWLChatMessageViewController>();
  chat->chatMessageControllerInitwithConversation(std::make_shared<KWLConversationModel>(conversation));
  std::weak_ptr<KWLChatListViewController> weak = sharedAs<KWLChatListViewController>();
  chat->setReturnBlock([weak](const std::string&) {
    foundation::mainQueue().async([weak] {
      auto self = weak.lock();
      if (!self) return;
      const std::string id = self->chatID_;
      self->chatID_.clear();
      self->refreshRow(id);
    });
  });
  chat->setHidesBottomBarWhenPushed(true);
  if (auto* nav = navigationController()) nav->pushViewController(chat, true);
}

void KWLChatListViewController::viewWillAppear(bool animated) {
  KWLBaseTableViewController::viewWillAppear(animated);
  // Back from a chat: its rows show what was read and said there, in the same places.
  std::map<std::string, ImConversation> byId;
  for (auto& c : services::ImClient::shared()->conversations()) byId.emplace(c.conversationId, std::move(c));
  const auto context = KWLMessageContext::current();
  for (auto& row : rows_) {
    if (auto it = byId.find(row.conversationId); it != byId.end()) {
      if (auto fresh = rowOf(it->second, context)) row = std::move(*fresh);
    }
  }
  if (isViewLoaded()) tableView()->reloadData();
}

long KWLChatListViewController::numberOfRows(ui::TableView&, long section) {
  return section == 0 ? static_cast<long>(rows_.size()) : 0;
}

std::vector<double> KWLChatListViewController::editActionsWidth(const KWLChatListRow& row) const {
  return {row.unread > 0 ? 120.0 : 0.0, 80.0};
}

std::shared_ptr<ui::TableViewCell> KWLChatListViewController::cellForRow(ui::TableView& table, ui::IndexPath path) {
  auto cell = std::dynamic_pointer_cast<KWLChatListCell>(table.dequeueReusableCell(KWLChatListCell::kReuseIdentifier, path));
  if (!cell) cell = std::make_shared<KWLChatListCell>();
  cell->setSwipeDelegate(weakAs<ui::SwipeTableViewCellDelegate>());
  if (path.row >= 0 && static_cast<std::size_t>(path.row) < rows_.size()) {
    cell->setupChatListCellWithConversation(rows_[static_cast<std::size_t>(path.row)]);
    cell->editButtonsWidth(editActionsWidth(rows_[static_cast<std::size_t>(path.row)]));
  }
  return cell;
}

void KWLChatListViewController::didSelectRow(ui::TableView& table, ui::IndexPath path) {
  table.deselectRow(path, true);
  if (path.row < 0 || static_cast<std::size_t>(path.row) >= rows_.size()) return;
  const std::string id = rows_[static_cast<std::size_t>(path.row)].conversationId;
  chatBaseShowGroupMessageController(id);
  if (auto cell = std::dynamic_pointer_cast<KWLChatListCell>(table.cellForRow(path))) cell->hideButtonIndex(0);
}

void KWLChatListViewController::didTriggerRightButton(ui::TableViewCell& cell, std::size_t index) {
  const auto path = tableView()->indexPathForCell(cell);
  if (!path || path->row < 0 || static_cast<std::size_t>(path->row) >= rows_.size()) return;
  auto& row = rows_[static_cast<std::size_t>(path->row)];
  auto client = services::ImClient::shared();
  cell.hideRightButtons(true);
  if (index == 0) {
    if (auto marked = client->markAllMessagesAsRead(row.conversationId); !marked) {
      foundation::logWarning(kLog, marked.error().message);
      return;
    }
    row.unread = 0;
    KWLEaseSDKHelper::shareHelper().didUnreadMessagesCountChanged();
    // The badge goes at once; the mark-read button folds away a second later.
    auto listCell = std::dynamic_pointer_cast<KWLChatListCell>(cell.shared_from_this());
    if (listCell) listCell->setupChatListCellWithConversation(row);
    std::weak_ptr<KWLChatListCell> weakCell = listCell;
    foundation::afterSeconds(1.0, [weakCell] {
      if (auto c = weakCell.lock()) c->hideButtonIndex(0);
    });
    return;
  } else {
    if (auto s = client->deleteConversation(row.conversationId); !s) {
      // Nothing was deleted: the row stays.
      foundation::logWarning(kLog, s.error().message);
      return;
    }
    rows_.erase(rows_.begin() + path->row);
    KWLEaseSDKHelper::shareHelper().didUnreadMessagesCountChanged();
  }
  tableView()->reloadData();
}
