/*
 * Shows a group's settings as a table of four sections drawn from model_, and carries out what the
 * rows offer. fetchGroupInfo is the centre: it runs on creation, on each later appearance, on a
 * matching update notification and after members were added, then merges the reply into the model
 * and reloads the table. canManage decides which rows and actions an owner gets. Requests can
 * finish before the view is loaded or after the screen is gone, so handlers hold it weakly and
 * test the views before use.
 */
#include "chat/KWLGroupSettingsViewController.h"

#include "platform/foundation/Json.h"

#include "app/core/KWLShellHooks.h"
#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "chat/KWLConversationModel.h"
#include "chat/KWLFollowerSelectViewController.h"
#include "chat/KWLGroupMembersViewController.h"
#include "chat/KWLGroupRenameViewController.h"
#include "models/app/KWLUser.h"
#include "models/settings/KWLSettingsModel.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Switch.h"
#include "settings/KWLSettingsCell.h"
#include "settings/KWLSettingsSwitchCell.h"
#include "settings/KWLTopBarInset.h"

using foundation::Value;

namespace {

// Reads a flag sent as a boolean or as a number, where any nonzero number is true. Text, null and
// every other kind count as false.
bool truthy(const Value& v) {
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return v.get<double>() != 0;
  return false;
}

// Builds the dictionary a settings cell is filled from. The title is the localization key, not the
// final text; a detail of nullopt leaves its key out, while an empty string still sets it.
Value row(const std::string& title, std::optional<std::string> detail, const char* identifier) {
  Value r = {{"titleLabelString", KWLLocalizedString(title)}, {"cellIdentifier", identifier}};
  if (detail) r["detailLabelString"] = *detail;
  return r;
}

}  // namespace

KWLGroupSettingsViewController::KWLGroupSettingsViewController(std::shared_ptr<KWLConversationModel> model)
    : model_(std::move(model)) {}

KWLGroupSettingsViewController::~KWLGroupSettingsViewController() {
  // Creation alone does not load the view, so there may be no table to detach from.
  if (table_) {
    table_->setDataSource({});
    table_->setDelegate({});
  }
}

// The observer and the first fetch need a weak reference to the screen, which exists only once a
// shared_ptr owns it; that is why this work is here and not in the constructor.
std::shared_ptr<KWLGroupSettingsViewController> KWLGroupSettingsViewController::create(
    std::shared_ptr<KWLConversationModel> model) {
  auto screen = std::make_shared<KWLGroupSettingsViewController>(std::move(model));
  std::weak_ptr<KWLGroupSettingsViewController> weak = screen;
  screen->updateObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
      KWLChatGroupSettingUpdateNotification, [weak](const foundation::Notification& n) {
        auto self = weak.lock();
        if (!self) return;
        const Value* group = foundation::findPath(n.userInfo(), "group_id");
        // The notification may concern any group, so one without a text id, or with another
        // group's id, is ignored.
        if (!group || !group->is_string() || group->get<std::string>() != self->model_->conversationId()) return;
        // Queued instead of run inside the notification's delivery. The block captures the weak
        // reference again, so waiting in the queue does not prolong the screen's life.
        foundation::mainQueue().async([weak] {
          if (auto self = weak.lock()) self->fetchGroupInfo();
        });
      });
  screen->fetchGroupInfo();
  return screen;
}

void KWLGroupSettingsViewController::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  setTitle(KWLLocalizedString("群设置"));
  view()->setBackgroundColor(KWLConfig::defaultBackgroudColor());
  table_ = std::make_shared<ui::TableView>(ui::Rect{}, ui::TableViewStyle::Plain);
  table_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
  table_->setBackgroundColor(KWLConfig::defaultBackgroudColor());
  table_->setDataSource(weakAs<ui::TableViewDataSource>());
  table_->setDelegate(weakAs<ui::TableViewDelegate>());
  view()->addSubview(table_);

  const ui::Rect screen = ui::Screen::main().bounds();
  emptyView_ = std::make_shared<ui::View>(ui::Rect{0, 0, screen.width(), screen.height() - 64});
  emptyView_->setBackgroundColor(ui::Color::blackColor().withAlpha(0.3));
  // Taken from busy_ because activityAnimation can run before this view exists and then only
  // records the state.
  emptyView_->setHidden(!busy_);
  activity_ = std::make_shared<ui::ActivityIndicator>(ui::ActivityIndicatorStyle::Gray);
  activity_->setFrame({screen.width() / 2 - 20, (screen.height() - 64) / 2 - 20, 40, 40});
  // Order matters: the dimming view lies over the table, and the spinner over the dimming view.
  view()->addSubview(emptyView_);
  view()->addSubview(activity_);
}

void KWLGroupSettingsViewController::viewWillAppear(bool animated) {
  KWLBaseViewController::viewWillAppear(animated);
  // Back from the member list, the picker or a card, the members may have changed.
  if (shownOnce_) fetchGroupInfo();
  // Raised only after the check above, so the first appearance sends no second request on top of
  // the one from create.
  shownOnce_ = true;
}

void KWLGroupSettingsViewController::viewDidLayoutSubviews() {
  KWLBaseViewController::viewDidLayoutSubviews();
  table_->setFrame(view()->bounds());
  KWLApplyTopBarInset(*this, *table_);
  emptyView_->setFrame({0, KWLTopBarInset(*this), view()->bounds().width(), view()->bounds().height() - 64});
}

// Both conditions are needed: the owner of a group of type 2 can neither rename it nor add members
// here.
bool KWLGroupSettingsViewController::canManage() const { return isOwner_ && model_->type() == 1; }

void KWLGroupSettingsViewController::fetchGroupInfo() {
  std::weak_ptr<KWLGroupSettingsViewController> weak = sharedAs<KWLGroupSettingsViewController>();
  // The count at sending time tells the reply whether the reminder switch was changed in the
  // meantime. If it was 3 here and the user flips the switch, it is 4 when the reply comes, and
  // the reply's mute state may be out of date.
  const std::uint64_t changesBefore = noDisturbChanges_;
  KWLNetworkingManager::postRequestWithPath(
      "/api/v4/readConversation", Value{{"group_id", model_->conversationId()}},
      [weak, changesBefore](const Value& reply) {
        auto self = weak.lock();
        if (!self) return;
        const Value* conversation = foundation::findPath(reply, "data.conversation");
        if (!conversation || !conversation->is_object()) return;
        if (self->noDisturbChanges_ != changesBefore) {
          // The reply is const, so a copy loses the member settings and the rest is merged; the
          // user's newer choice in the model survives.
          Value rest = *conversation;
          rest.erase("member_settings_json");
          self->model_->updateGroupDictionary(rest, true);
        } else {
          self->model_->updateGroupDictionary(*conversation, true);
        }
        const auto me = KWLUtility::currentUserId();
        // Runs after the merge, so the comparison uses the owner the server has just named.
        if (self->model_->conOwner() && me && *self->model_->conOwner() == *me) self->isOwner_ = true;
        const Value* owner = foundation::findPath(*conversation, "owner_user.username");
        self->ownerName_ = owner && owner->is_string() ? owner->get<std::string>() : std::string();
        // The request sent by create can be answered before viewDidLoad has made the table.
        if (self->table_) self->table_->reloadData();
      },
      [weak](const net::HttpError& error) {
        if (auto self = weak.lock()) self->showTopError(KWLNetworkingManager::errorMessage(error));
      });
}

// The row layout is shared knowledge: cellForRow and didSelectRow tell rows apart by the same
// numbers. Section 2 has its second row, for adding members, only while canManage holds.
long KWLGroupSettingsViewController::numberOfRows(ui::TableView&, long section) {
  switch (section) {
    case 0: return 2;
    case 1: return 1;
    case 2: return canManage() ? 2 : 1;
    case 3: return 1;
    default: return 0;
  }
}

std::shared_ptr<ui::TableViewCell> KWLGroupSettingsViewController::cellForRow(ui::TableView& table, ui::IndexPath path) {
  if (path.section == 1) {
    auto cell = KWLSettingsSwitchCell::cellWithTableView(table);
    Value r = row("消息提醒", std::nullopt, KWLSettingsSwitchCell::kReuseIdentifier);
    // The switch shows the opposite of the model's flag: a blacklisted group has its reminders
    // off.
    r["switchIsOn"] = !model_->blackListed();
    cell->setIsGroupSettings(true);
    // The cell lives in a table this screen owns, so its callbacks hold the model and the screen
    // weakly.
    std::weak_ptr<KWLConversationModel> model = model_;
    std::weak_ptr<KWLGroupSettingsViewController> weak = sharedAs<KWLGroupSettingsViewController>();
    cell->setConversationModel({model_->kwlConversationID().value_or(0), model_->conversationId(),
                                [model](const Value& noDisturb) {
                                  // Writes the switch's new state back to the model, so a redraw
                                  // of this row shows it.
                                  if (auto m = model.lock()) m->setBlackListed(truthy(noDisturb));
                                },
                                [weak] {
                                  // This count is what fetchGroupInfo compares to notice that its
                                  // reply is older than the switch.
                                  if (auto self = weak.lock()) ++self->noDisturbChanges_;
                                }});
    cell->setModel(KWLSettingsModel::modelWithDictionary(r));
    cell->setBackgroundColor(ui::Color::clearColor());
    return cell;
  }
  // The branches below override these defaults: most rows have an arrow and no line. The name row
  // loses its arrow for those who cannot rename, and the member row has a line only when the row
  // for adding members follows it.
  Value r;
  bool line = false;
  bool arrow = true;
  if (path.section == 0 && path.row == 0) {
    r = row("群名", model_->conGroupName(), KWLSettingsCell::kReuseIdentifier);
    line = true;
    arrow = canManage();
  } else if (path.section == 0) {
    r = row("群主", ownerName_, KWLSettingsCell::kReuseIdentifier);
  } else if (path.section == 2 && path.row == 0) {
    r = row("群成员", std::to_string(model_->conNumbers()), KWLSettingsCell::kReuseIdentifier);
    line = canManage();
  } else if (path.section == 2) {
    r = row("添加成员", std::nullopt, KWLSettingsCell::kReuseIdentifier);
  } else {
    r = row("退出群组", std::nullopt, KWLSettingsCell::kReuseIdentifier);
  }
  auto cell = KWLSettingsCell::cellWithTableView(table);
  cell->setModel(KWLSettingsModel::modelWithDictionary(r));
  // Both are set on every pass because a reused cell keeps what its last row showed.
  cell->lineView().setHidden(!line);
  cell->accessory().setHidden(!arrow);
  cell->setBackgroundColor(ui::Color::clearColor());
  return cell;
}

std::shared_ptr<ui::View> KWLGroupSettingsViewController::viewForHeader(ui::TableView&, long) {
  auto header = std::make_shared<ui::View>(ui::Rect{0, 0, ui::Screen::main().bounds().width(), 20});
  header->setBackgroundColor(ui::Color::clearColor());
  return header;
}

// Only the last section of a type 2 group gets room for the note. A value is returned in every
// case, which viewForFooter relies on when it dereferences the result.
std::optional<double> KWLGroupSettingsViewController::heightForFooter(ui::TableView&, long section) {
  return section == 3 && model_->type() == 2 ? 35.0 : 0.1;
}

std::shared_ptr<ui::View> KWLGroupSettingsViewController::viewForFooter(ui::TableView& table, long section) {
  const double width = ui::Screen::main().bounds().width();
  auto footer = std::make_shared<ui::View>(ui::Rect{0, 0, width, *heightForFooter(table, section)});
  footer->setBackgroundColor(ui::Color::clearColor());
  // Must be the same condition as in heightForFooter; otherwise the 35-point note would sit in a
  // footer 0.1 high.
  if (section == 3 && model_->type() == 2) {
    auto note = std::make_shared<ui::Label>(ui::Rect{20, 0, width - 30, 35});
    note->setNumberOfLines(0);
    note->setTextColor(KWLConfig::fieldLabelColor());
    note->setFont(KWLConfig::baseRegularFontWithSize(12));
    note->setText(KWLLocalizedString("群成员上限为100人，赞助最多的100人自动加入"));
    footer->addSubview(note);
  }
  return footer;
}

void KWLGroupSettingsViewController::didHighlightRow(ui::TableView& table, ui::IndexPath path) {
  // The reminder row is operated by its switch and does not light up as a whole.
  if (path.section == 1) return;
  if (auto cell = std::dynamic_pointer_cast<KWLSettingsCell>(table.cellForRow(path))) {
    cell->containerView().setBackgroundColor(KWLConfig::defaultCellHighlightedColor());
  }
}

void KWLGroupSettingsViewController::didUnhighlightRow(ui::TableView& table, ui::IndexPath path) {
  if (auto cell = std::dynamic_pointer_cast<KWLSettingsCell>(table.cellForRow(path))) {
    cell->containerView().setBackgroundColor(ui::Color::whiteColor());
  }
}

// Each branch checks what it needs and otherwise does nothing, so a tap on the name row by someone
// who cannot manage the group only clears the selection. Section 1 matches no branch.
void KWLGroupSettingsViewController::didSelectRow(ui::TableView& table, ui::IndexPath path) {
  table.deselectRow(path, true);
  auto* nav = navigationController();
  std::weak_ptr<KWLGroupSettingsViewController> weak = sharedAs<KWLGroupSettingsViewController>();
  if (path.section == 0 && path.row == 0) {
    if (!canManage() || !nav || !model_->kwlConversationID()) return;
    auto rename = std::make_shared<KWLGroupRenameViewController>(*model_->kwlConversationID(), model_->conGroupName());
    // The callback is stored in the pushed screen, which should not keep this one alive.
    rename->setDidRename([weak](const std::string& name) {
      if (auto self = weak.lock()) self->updateGroupnameWith(name);
    });
    nav->pushViewController(rename, true);
  } else if (path.section == 0) {
    showOwner();
  } else if (path.section == 2 && path.row == 0) {
    if (!nav || !model_->kwlConversationID()) return;
    // The owner's id goes along because the member list uses it to decide who may remove whom.
    auto members = std::make_shared<KWLGroupMembersViewController>(*model_->kwlConversationID(), model_->conOwner());
    nav->pushViewController(members, true);
  } else if (path.section == 2) {
    if (!canManage() || !nav) return;
    auto picker = std::make_shared<KWLFollowerSelectViewController>(1, model_);
    picker->setCompletionBlock([weak](const std::vector<std::shared_ptr<KWLUser>>& users) {
      if (auto self = weak.lock()) self->addUsers(users);
    });
    nav->pushViewController(picker, true);
  } else if (path.section == 3) {
    showLeaveSheet();
  }
}

// The model supplies only the owner's id here, so the full user is read first. The handler
// captures nothing, so the card appears even if this screen was closed meanwhile; a failed request
// shows nothing.
void KWLGroupSettingsViewController::showOwner() {
  const auto owner = model_->conOwner();
  if (!owner) return;
  KWLNetworkingManager::postRequestWithPath(
      "/api/v4/readUser", Value{{"user_id", *owner}},
      [](const Value& reply) {
        if (auto user = KWLBaseModel::objectWithKeyValues<KWLUser>(foundation::findPath(reply, "data.user"))) {
          KWLShellHooks::showProfileCard(user);
        }
      },
      [](const net::HttpError&) {});
}

void KWLGroupSettingsViewController::showLeaveSheet() {
  std::weak_ptr<ui::AlertViewDelegate> delegate = weakAs<ui::AlertViewDelegate>();
  // Kept in a member because clickedButtonAtIndex recognises the sheet by its address. The owner
  // is offered to leave and dissolve the group, others just to leave.
  leaveSheet_ = ui::AlertView::actionSheet("", delegate, KWLLocalizedString("取消"),
                                           KWLLocalizedString(isOwner_ ? "退出并解散" : "退群"), {});
  leaveSheet_->show();
}

void KWLGroupSettingsViewController::clickedButtonAtIndex(ui::AlertView& alert, long index) {
  // Cancelling, or a click from any other alert, ends here; only the destructive button goes on to
  // leave.
  if (&alert != leaveSheet_.get() || index != alert.destructiveButtonIndex()) return;
  leave();
}

void KWLGroupSettingsViewController::leave() {
  const auto id = model_->kwlConversationID();
  // busy_ stays set while a request is out, so confirming twice sends only one.
  if (!id || busy_) return;
  activityAnimation(true);
  // Fixed before sending, so the request's path and body agree: an owner deletes the conversation
  // and sends its id alone, while another member leaves it and also sends block_user as false.
  const bool dissolve = isOwner_;
  Value body = {{"conversation_id", *id}};
  if (!dissolve) body["block_user"] = false;
  std::weak_ptr<KWLGroupSettingsViewController> weak = sharedAs<KWLGroupSettingsViewController>();
  // Copied out of the model so that the success handler can announce the removal even when this
  // screen no longer exists; only stopping the spinner depends on the screen.
  const std::string groupId = model_->conversationId();
  KWLNetworkingManager::postRequestWithPath(
      dissolve ? "/api/v4/deleteConversation" : "/api/v4/leaveConversation", body,
      [weak, groupId](const Value&) {
        if (auto self = weak.lock()) self->activityAnimation(false);
        // The group is gone for this user either way: the lists drop it and close its chat.
        foundation::NotificationCenter::defaultCenter().post(KWLChatRemoveGroupFromYunbaNotification, nullptr,
                                                         Value{{"group_id", groupId}});
      },
      [weak](const net::HttpError& error) {
        auto self = weak.lock();
        if (!self) return;
        // Clears busy_ too, so the user can try again after the error.
        self->activityAnimation(false);
        self->showTopError(KWLNetworkingManager::errorMessage(error));
      });
}

// Sends the picked users in one request. Entries that are null or have no id are left out: of
// three users with one lacking an id, two ids are sent, and if none remain there is no request.
void KWLGroupSettingsViewController::addUsers(const std::vector<std::shared_ptr<KWLUser>>& users) {
  const auto id = model_->kwlConversationID();
  if (!id) return;
  Value ids = Value::array();
  for (const auto& user : users) {
    if (user && user->userID()) ids.push_back(*user->userID());
  }
  if (ids.empty()) return;
  std::weak_ptr<KWLGroupSettingsViewController> weak = sharedAs<KWLGroupSettingsViewController>();
  KWLNetworkingManager::postRequestWithPath(
      "/api/v4/addUsersToConversation", Value{{"conversation_id", *id}, {"user_ids", ids}},
      [weak](const Value&) {
        // The count shown comes from the model, so the group is read again instead of adding up
        // the new members locally.
        if (auto self = weak.lock()) self->fetchGroupInfo();
      },
      [](const net::HttpError&) {});
}

void KWLGroupSettingsViewController::updateGroupnameWith(const std::string& name) {
  // The model comes first: even without a table or a cell to change, the row shows the new name
  // when it is next drawn. After that one label is enough and no reload is needed.
  model_->updateGroupName(name);
  if (!table_) return;
  if (auto cell = std::dynamic_pointer_cast<KWLSettingsCell>(table_->cellForRow({0, 0}))) {
    cell->detailLabel().setText(name);
  }
}

// Records the state before touching the views, either of which may not exist yet; viewDidLoad
// reads busy_ for the dimming view.
void KWLGroupSettingsViewController::activityAnimation(bool busy) {
  busy_ = busy;
  if (emptyView_) emptyView_->setHidden(!busy);
  if (!activity_) return;
  if (busy) activity_->startAnimating();
  else activity_->stopAnimating();
}

void KWLGroupSettingsViewController::showTopError(const std::string& text) {
  // A fetch can fail before the screen was ever shown, and there is then no view to put the bar
  // in.
  if (!isViewLoaded()) return;
  const double width = ui::Screen::main().bounds().width();
  auto bar = std::make_shared<ui::View>(ui::Rect{0, KWLTopBarInset(*this), width, 32});
  bar->setBackgroundColor(ui::Color::blackColor().withAlpha(0.6));
  auto label = std::make_shared<ui::Label>(ui::Rect{10, 6, width - 20, 20});
  label->setTextColor(ui::Color::whiteColor());
  label->setTextAlignment(ui::TextAlignment::Center);
  label->setFont(KWLConfig::baseRegularFontWithSize(12));
  label->setText(text);
  bar->addSubview(label);
  view()->addSubview(bar);
  std::weak_ptr<ui::View> weakBar = bar;
  // The bar fades out over three seconds and is then taken out of the view; without the second
  // step, invisible bars would pile up with each error.
  ui::View::animate(3.0, [bar] { bar->setAlpha(0); }, [weakBar](bool) {
    if (auto b = weakBar.lock()) b->removeFromSuperview();
  });
}
