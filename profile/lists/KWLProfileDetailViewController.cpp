/*
 * Picks a title, a server path and an empty-list text by list type and hosts the table that loads
 * them. `viewDidLoad` styles the bar first, then builds the table and asks it for its first page.
 */
#include "profile/lists/KWLProfileDetailViewController.h"

#include "app/core/KWLPreferences.h"
#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "app/ui/KWLEmptyView.h"
#include "models/app/KWLUser.h"
#include "platform/foundation/Json.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TopBarMessage.h"
#include "profile/lists/KWLFollowerTableView.h"
#include "profile/lists/KWLUserTableView.h"

namespace {
struct ListKind {
  const char* title;
  const char* path;
  const char* tip;
};
const ListKind* kindOf(unsigned long type) {
  // The index is the header's `Type` value, so the order here must follow that enum; a type of 3
  // or more gives null and leaves the screen without title or table.
  static const ListKind kinds[] = {
      {"我的关注", "/api/v4/getFollowingUsers", "您还没有关注的人哦~"},
      {"我的粉丝", "/api/v4/getFollowedUsers", "您还没有粉丝呢~"},
      {"黑名单", "/api/v4/getMyBlockingUsers", "您目前没有黑名单"},
  };
  return type < 3 ? &kinds[type] : nullptr;
}
}  // namespace

KWLProfileDetailViewController::KWLProfileDetailViewController(unsigned long viewControllerType,
                                                               std::shared_ptr<KWLUser> user)
    : type_(viewControllerType), user_(std::move(user)) {}

void KWLProfileDetailViewController::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  view()->setBackgroundColor(KWLConfig::defaultBackgroudColor());
  styleNavigationBar();
  setupTableView();
}

void KWLProfileDetailViewController::styleNavigationBar() {
  const auto* kind = kindOf(type_);
  if (!kind) return;
  navigationItem().setTitle(KWLUtility::KWLLocalizedString(kind->title));
  if (type_ == Followers) KWLPreferences::sharedInstance().setHaveNewFollower(false);
}

void KWLProfileDetailViewController::setupTableView() {
  const auto b = view()->bounds();
  // Checked before the type, and it also guards the `*user_->userID()` read below: without an
  // identifier there is nobody to ask the server about, so the screen shows the empty view and no
  // table.
  if (!user_ || !user_->userID()) {
    emptyView_ = std::make_shared<KWLEmptyView>(ui::Rect{0, 0, b.width(), b.height() - 64});
    view()->addSubview(emptyView_);
    return;
  }
  const auto* kind = kindOf(type_);
  if (!kind) return;
  const foundation::Value description = {{"path", kind->path},
                                         {"tip", KWLUtility::KWLLocalizedString(kind->tip)},
                                         {"parameters", {{"user_id", *user_->userID()}}}};
  if (type_ != Blacklist) {
    auto table = KWLUserTableView::make(ui::Screen::main().bounds(), true, description);
    table->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    view()->addSubview(table);
    tableView_ = table;
    table->loadPeopleData(std::nullopt);
    return;
  }
  // The view holds the table and the table needs the message handler, so a strong capture of the
  // view could close a ring that keeps them all alive.
  std::weak_ptr<ui::View> weakView = view();
  auto table = KWLFollowerTableView::make(
      ui::Screen::main().bounds(), true, description, [weakView](const std::string& message) {
        ui::TopBarMessageOptions options;
        options.offsetY = 64;
        if (auto v = weakView.lock()) ui::TopBarMessage::show(*v, message, options);
      });
  table->setIsBlockView(true);
  table->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
  view()->addSubview(table);
  tableView_ = table;
  table->loadPeopleData(std::nullopt);
}
