/*
 * Shows a group's members in a table backed by peopleArray_, which grows by a page whenever
 * scrolling nears the end. viewDidLoad requests the first page; each reply stores the next page's
 * address in nextURL_, and isLoading_ keeps scrolling from asking twice. Removal has two ways in:
 * a swipe, which goes through canRemoveRow and a server request, and a notification, which only
 * drops the row. Handlers hold the controller weakly and do nothing to it once it is gone.
 */
#include "chat/KWLGroupMembersViewController.h"

#include "platform/foundation/Json.h"

#include <algorithm>

#include "app/core/KWLShellHooks.h"
#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "models/app/KWLUser.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/UniqueAppend.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TopBarMessage.h"
#include "settings/KWLTopBarInset.h"

using foundation::Value;

namespace {

// Posted by the profile card after it removed a user from a group; userInfo "userID", "cvsID".
constexpr const char* kRemoveUserFromGroupNotification = "KWLChatRemoveUserFromPCardNotification";

// Reads an id sent either as an integer or as text. Text that is no number, or too large for 64
// bits, makes stoll throw, and the caller gets nullopt as it does for a missing value.
std::optional<std::int64_t> number(const Value* v) {
  if (v && v->is_number_integer()) return v->get<std::int64_t>();
  if (v && v->is_string()) {
    try {
      return std::stoll(v->get<std::string>());
    } catch (...) {
    }
  }
  return std::nullopt;
}

}  // namespace

KWLGroupMembersViewController::KWLGroupMembersViewController(std::int64_t cvsID, std::optional<std::int64_t> ownerID)
    : cvsID_(cvsID), ownerID_(ownerID) {}

KWLGroupMembersViewController::~KWLGroupMembersViewController() {
  // table_ is null when the view was never loaded.
  if (table_) {
    table_->setDataSource({});
    table_->setDelegate({});
  }
}

void KWLGroupMembersViewController::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  setTitle(KWLLocalizedString("群组成员"));
  table_ = std::make_shared<ui::TableView>(ui::Rect{}, ui::TableViewStyle::Plain);
  table_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
  table_->setBackgroundColor(ui::Color::rgb255(235, 235, 235));
  // The controller owns the table, so the table gets only weak references back; strong ones would
  // keep both alive.
  table_->setDataSource(weakAs<ui::TableViewDataSource>());
  table_->setDelegate(weakAs<ui::TableViewDelegate>());
  view()->addSubview(table_);

  backView_ = std::make_shared<ui::View>();
  backView_->setBackgroundColor(ui::Color::whiteColor());
  auto image = std::make_shared<ui::ImageView>();
  image->setImage(ui::Image::named("icon_private_people"));
  // Tags 1 and 2 are how viewDidLayoutSubviews finds the picture and the label again; they must
  // match there.
  image->setTag(1);
  auto label = std::make_shared<ui::Label>();
  label->setFont(KWLConfig::baseBoldFontWithSize(12));
  label->setTextColor(ui::Color::rgb255(217, 217, 217));
  label->setTextAlignment(ui::TextAlignment::Center);
  label->setText(KWLLocalizedString("正在加载"));
  label->setTag(2);
  backView_->addSubview(image);
  backView_->addSubview(label);
  // Added after the table so that it covers it; the first page that arrives with a user list hides
  // it.
  view()->addSubview(backView_);

  // The observer is held by this controller, so a strong capture in its handler would form a
  // cycle.
  std::weak_ptr<KWLGroupMembersViewController> weak = sharedAs<KWLGroupMembersViewController>();
  removeObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
      kRemoveUserFromGroupNotification, [weak](const foundation::Notification& n) {
        if (auto self = weak.lock()) self->removeUser(n);
      });
  const auto me = KWLUtility::currentUserId();
  // Editing needs both ids to be known and equal; a missing owner or no signed-in user leaves the
  // list read-only.
  isEdit_ = ownerID_ && me && *ownerID_ == *me;
  loadPeopleData(std::nullopt);
}

void KWLGroupMembersViewController::viewDidLayoutSubviews() {
  KWLBaseViewController::viewDidLayoutSubviews();
  table_->setFrame(view()->bounds());
  KWLApplyTopBarInset(*this, *table_);
  const double top = KWLTopBarInset(*this);
  const double w = view()->bounds().width();
  backView_->setFrame({0, top, w, view()->bounds().height() - top});
  // On a view 375 wide the picture is 175 by 155 and starts at 130, which puts the label at 130 +
  // 155 + 13 = 298.
  if (auto* image = backView_->viewWithTag(1)) image->setFrame({100, 130, w - 200, w - 220});
  if (auto* label = backView_->viewWithTag(2)) label->setFrame({100, 130 + (w - 220) + 13, w - 200, 40});
}

// Without `next` this requests the first page and its reply replaces the list; with it, the given
// address is the request path and its users are appended.
void KWLGroupMembersViewController::loadPeopleData(const std::optional<std::string>& next) {
  isLoading_ = true;
  if (!KWLUtility::currentUserId()) {
    isLoading_ = false;
    return;
  }
  std::weak_ptr<KWLGroupMembersViewController> weak = sharedAs<KWLGroupMembersViewController>();
  const bool first = !next;
  KWLNetworkingManager::postRequestWithPath(
      next.value_or("/api/v4/getConversationUsers"), Value{{"conversation_id", cvsID_}},
      [weak, first](const Value& reply) {
        auto self = weak.lock();
        if (!self) return;
        self->isLoading_ = false;
        const Value* users = foundation::findPath(reply, "data.users");
        if (!users || !users->is_array()) return;
        // Cleared only after the reply proved to hold a user list, so a malformed one leaves the
        // present rows alone.
        if (first) self->peopleArray_.clear();
        std::vector<std::shared_ptr<KWLSelectUser>> page;
        for (const auto& u : *users) {
          if (!u.is_object()) continue;
          auto row = std::make_shared<KWLSelectUser>();
          row->user = KWLBaseModel::objectWithKeyValues<KWLUser>(u);
          page.push_back(row);
        }
        // Membership can change between two page requests, so a user already listed may come
        // again. The key is the user id, and a row without a user yields nullopt.
        foundation::appendUnique(self->peopleArray_, page, [](const std::shared_ptr<KWLSelectUser>& r) { return r && r->user ? r->user->userID() : std::nullopt; });
        const Value* nextURL = foundation::findPath(reply, "meta.next_url");
        // A missing, non-text or empty address becomes nullopt, which scrollViewDidScroll takes as
        // the end of the list.
        self->nextURL_ = nextURL && nextURL->is_string() && !nextURL->get<std::string>().empty()
                             ? std::optional<std::string>(nextURL->get<std::string>())
                             : std::nullopt;
        self->backView_->setHidden(true);
        self->table_->reloadData();
      },
      [weak](const net::HttpError&) {
        // nextURL_ stays as it was, so after a failed later page the next scroll near the end asks
        // for it again.
        if (auto self = weak.lock()) self->isLoading_ = false;
      });
}

// Decides both whether a row can be swiped and whether removeMemberAt goes ahead. A row outside
// the list, one without a user id and the owner's own row all give false.
bool KWLGroupMembersViewController::canRemoveRow(long row) const {
  if (!isEdit_ || !ownerID_ || row < 0 || static_cast<std::size_t>(row) >= peopleArray_.size()) return false;
  const auto& user = peopleArray_[static_cast<std::size_t>(row)]->user;
  return user && user->userID() && *user->userID() != *ownerID_;
}

std::shared_ptr<ui::TableViewCell> KWLGroupMembersViewController::cellForRow(ui::TableView& table, ui::IndexPath path) {
  auto cell = std::dynamic_pointer_cast<KWLFollowerSelectCell>(
      table.dequeueReusableCell(KWLFollowerSelectCell::kReuseIdentifier, path));
  if (!cell) {
    // The button and delegate are attached once, when the cell is made; a dequeued cell already
    // carries them.
    cell = std::make_shared<KWLFollowerSelectCell>();
    cell->addRightButton(KWLLocalizedString("删除"), ui::Color::rgb255(255, 59, 48), 80);
    cell->setSwipeDelegate(weakAs<ui::SwipeTableViewCellDelegate>());
  }
  if (path.row >= 0 && static_cast<std::size_t>(path.row) < peopleArray_.size()) {
    cell->followerSelectCellWithSelectUser(*peopleArray_[static_cast<std::size_t>(path.row)]);
  }
  // Members carry no choice mark here; only the owner's rows of others can be swiped.
  cell->followButton().setHidden(true);
  // Set for each row shown, because a reused cell may come from a row with the other width: 80
  // opens the button, 0 leaves nothing to swipe to.
  cell->setRightButtonWidths({canRemoveRow(path.row) ? 80.0 : 0.0});
  return cell;
}

std::optional<double> KWLGroupMembersViewController::heightForRow(ui::TableView&, ui::IndexPath path) {
  if (path.row < 0 || static_cast<std::size_t>(path.row) >= peopleArray_.size()) return 70.0;
  return KWLFollowerSelectCell::followerSelectCellHeight(peopleArray_[static_cast<std::size_t>(path.row)]->user);
}

void KWLGroupMembersViewController::didSelectRow(ui::TableView& table, ui::IndexPath path) {
  // The card knows the group and its owner, so the owner is offered the member's removal.
  if (path.row >= 0 && static_cast<std::size_t>(path.row) < peopleArray_.size() && ownerID_) {
    KWLShellHooks::showGroupProfileCard(peopleArray_[static_cast<std::size_t>(path.row)]->user, ownerID_, cvsID_);
  }
  table.deselectRow(path, true);
}

void KWLGroupMembersViewController::scrollViewDidScroll(ui::ScrollView& scroll) {
  if (!nextURL_ || isLoading_) return;
  // With 1400 points of content and 600 visible, the next page is requested once the offset passes
  // 760, that is 40 points before the end.
  if (scroll.contentOffset().y + scroll.bounds().height() > scroll.contentSize().height - 40) loadPeopleData(nextURL_);
}

void KWLGroupMembersViewController::didTriggerRightButton(ui::TableViewCell& cell, std::size_t) {
  // The row is looked up at the moment of the tap, since earlier removals may have moved the cell
  // from the row it was made for.
  const auto path = table_->indexPathForCell(cell);
  cell.hideRightButtons(true);
  if (path) removeMemberAt(path->row);
}

void KWLGroupMembersViewController::removeMemberAt(long row) {
  if (!canRemoveRow(row)) return;
  // The member itself is kept, not its row number: rows can shift while the request is under way.
  const auto member = peopleArray_[static_cast<std::size_t>(row)];
  const std::int64_t userId = *member->user->userID();
  std::weak_ptr<KWLGroupMembersViewController> weak = sharedAs<KWLGroupMembersViewController>();
  KWLNetworkingManager::postRequestWithPath(
      "/api/v4/removeUserFromConversation", Value{{"conversation_id", cvsID_}, {"user_id", userId}},
      [weak, member](const Value&) {
        auto self = weak.lock();
        if (!self) return;
        // Matches the same row object, not an equal id. If the list was reloaded or the
        // notification already took the member out, there is nothing left to delete.
        auto it = std::find(self->peopleArray_.begin(), self->peopleArray_.end(), member);
        if (it == self->peopleArray_.end()) return;
        const long index = static_cast<long>(it - self->peopleArray_.begin());
        // The list must shrink before deleteRows, because the table takes its row count from
        // peopleArray_; the index is computed first, while the iterator is still valid.
        self->peopleArray_.erase(it);
        self->table_->deleteRows({{0, index}}, ui::TableViewRowAnimation::Fade);
      },
      [weak](const net::HttpError& error) {
        auto self = weak.lock();
        if (!self) return;
        ui::TopBarMessageOptions options;
        options.offsetY = KWLTopBarInset(*self);
        ui::TopBarMessage::show(*self->view(), KWLNetworkingManager::errorMessage(error), options);
      });
}

void KWLGroupMembersViewController::removeUser(const foundation::Notification& n) {
  const auto id = number(foundation::findPath(n.userInfo(), "userID"));
  const auto cvs = number(foundation::findPath(n.userInfo(), "cvsID"));
  // Only a removal from this group concerns this list.
  if (!id || !cvs || *cvs != cvsID_) return;
  // `id` is known to be set here, so a row without a user id cannot match. A member whose page has
  // not been loaded is simply not found.
  auto it = std::find_if(peopleArray_.begin(), peopleArray_.end(),
                         [&](const auto& s) { return s->user && s->user->userID() == id; });
  if (it == peopleArray_.end()) return;
  peopleArray_.erase(it);
  table_->reloadData();
}
