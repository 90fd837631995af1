/*
 * Builds small stage screens around existing profile views and offers them as pairs of a title and
 * a factory. The table at the end is the way in: a screen exists only after its factory is called,
 * and each call makes a new one. A stage lays out its views in viewDidLoad and leaves the loading
 * to the view it shows, except the user rows, which this code reads from the server itself.
 * Callbacks that need a stage or one of its views hold it weakly, so closing the screen is not
 * held up by a pending reply.
 */
#include "profile/KWLProfileGalleryScreens.h"

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "models/app/KWLUser.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"
#include "profile/KWLProfileCardView.h"
#include "profile/contacts/KWLBroadcastTableview.h"
#include "profile/contacts/KWLContactsTableView.h"
#include "profile/lists/KWLFollowerTableViewCell.h"
#include "profile/lists/KWLPeopleCell.h"
#include "profile/lists/KWLProfileDetailViewController.h"
#include "models/base/KWLBaseModel.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/Json.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"

namespace {

// Buttons that open the card: for the signed-in user, and for the user whose identifier is
// typed on the button (the next one up from the signed-in user).
class KWLProfileCardStage : public ui::ViewController {
 public:
  void viewDidLoad() override {
    view()->setBackgroundColor(KWLConfig::defaultBackgroudColor());
    // With no stored identifier the stage falls back to 1, so the three buttons open users 1, 2
    // and 2.
    const auto me = KWLUtility::currentUserId().value_or(1);
    addButton("我的名片", 120, me);
    addButton("用户 " + std::to_string(me + 1) + " 的名片", 180, me + 1);
    addButton("用户 " + std::to_string(me + 1) + " 的名片（直播间）", 240, me + 1, true);
  }

 private:
  void addButton(const std::string& title, double y, std::int64_t id, bool room = false) {
    auto button = std::make_shared<ui::Button>(ui::Rect{40, y, view()->bounds().width() - 80, 44});
    button->setTitle(title);
    button->setTitleColor(KWLConfig::defaultTintColor());
    button->setBackgroundColor(KWLConfig::defaultWhiteColor());
    button->layer().setCornerRadius(6);
    // The handler copies just the two values and refers to neither the stage nor the button, so it
    // adds no ownership cycle.
    button->addAction(ui::ControlEvent::TouchUpInside, [id, room](ui::Control&) {
      // Made anew at every tap with nothing but the identifier; the card reads the other fields
      // itself, and what an earlier card changed in its own object does not carry over.
      auto user = std::make_shared<KWLUser>();
      user->setUserID(id);
      if (room) {
        // Opens the card as the broadcaster of a room sees it, yet without a broadcast identifier.
        // The null completion becomes an empty function.
        KWLProfileCardView::showProfileCardWithUser(user, std::nullopt, true, true, nullptr);
      } else {
        KWLProfileCardView::showProfileCardWithUser(user, nullptr);
      }
    });
    view()->addSubview(button);
  }
};

// The contacts list under a search field, with the count of selected contacts in the field's
// placeholder.
class KWLContactsStage : public ui::ViewController {
 public:
  void viewDidLoad() override {
    const auto b = view()->bounds();
    view()->setBackgroundColor(KWLConfig::defaultWhiteColor());
    auto field = std::make_shared<ui::TextField>(ui::Rect{10, 70, b.width() - 20, 32});
    field->setBorderStyle(ui::TextBorderStyle::RoundedRect);
    field->setPlaceholder("搜索");
    view()->addSubview(field);
    // The field ends at 70 + 32 = 102, so the list starts 8 points below it and takes the rest of
    // the height.
    auto list = KWLContactsTableView::make({0, 110, b.width(), b.height() - 110});
    // Weak, because the field stores the first handler and the list the second: strong captures
    // would make each view own itself through its own handler and never be freed.
    std::weak_ptr<KWLContactsTableView> weakList = list;
    std::weak_ptr<ui::TextField> weakField = field;
    field->addAction(ui::ControlEvent::EditingChanged, [weakList, weakField](ui::Control&) {
      auto l = weakList.lock();
      auto f = weakField.lock();
      if (l && f) l->searchContacts(f->text());
    });
    // The count is taken from the list at every call, not kept here, so it cannot drift from the
    // real selection.
    list->selectUserBlock = [weakList, weakField] {
      auto l = weakList.lock();
      auto f = weakField.lock();
      if (l && f) f->setPlaceholder("搜索（已选 " + std::to_string(l->selectedPhoneNumbers().size()) + "）");
    };
    view()->addSubview(list);
    list->showContacts();
  }
};

// The server's recommended users twice: as people rows (with their fans count) and as
// follower rows.
class KWLUserRowsStage : public ui::ViewController, public ui::TableViewDataSource, public ui::TableViewDelegate {
 public:
  void viewDidLoad() override {
    table_ = std::make_shared<ui::TableView>(view()->bounds());
    // The controller and the table's interfaces are separate bases, so going from one to the other
    // needs a dynamic cast. shared_from_this() also requires that a shared_ptr owns the stage,
    // which the factory's make_shared provides.
    table_->setDataSource(std::dynamic_pointer_cast<ui::TableViewDataSource>(shared_from_this()));
    table_->setDelegate(std::dynamic_pointer_cast<ui::TableViewDelegate>(shared_from_this()));
    // The inset keeps the first row clear of the top 64 points, and the offset of -64 is the
    // resting position that goes with it.
    table_->setContentInset({64, 0, 0, 0});
    table_->setContentOffset({0, -64});
    view()->addSubview(table_);
    std::weak_ptr<KWLUserRowsStage> weak = std::static_pointer_cast<KWLUserRowsStage>(shared_from_this());
    // Until the reply arrives, and after a failed request, the table shows its two headers without
    // rows.
    KWLNetworkingManager::postRequestWithPath(
        "/api/v4/getRecommendedUsers", foundation::Value::object(),
        [weak](const foundation::Value& reply) {
          auto self = weak.lock();
          const foundation::Value* users = foundation::findPath(reply, "data.users");
          // A reply without a list at "data.users" leaves the rows as they were.
          if (!self || !users || !foundation::isList(*users)) return;
          // Filled before the reload, since the row counts, heights and cells are all read from
          // this array.
          self->users_ = KWLBaseModel::objectArrayWithKeyValuesArray<KWLUser>(*users);
          self->table_->reloadData();
        },
        [](const net::HttpError&) {});
  }
  long numberOfSections(ui::TableView&) override { return 2; }
  // Both sections show the same array, so the section is ignored: 10 users give 20 rows.
  long numberOfRows(ui::TableView&, long) override { return static_cast<long>(users_.size()); }
  std::optional<std::string> titleForHeader(ui::TableView&, long section) override {
    return section == 0 ? "KWLPeopleCell" : "KWLFollowerTableViewCell";
  }
  std::optional<double> heightForRow(ui::TableView&, ui::IndexPath path) override {
    // People rows are measured for each user, while follower rows have a fixed height of 52.
    return path.section == 0 ? KWLPeopleCell::peopleCellHeight(users_[static_cast<std::size_t>(path.row)]) : 52;
  }
  std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& tv, ui::IndexPath path) override {
    const auto& user = users_[static_cast<std::size_t>(path.row)];
    if (path.section == 0) {
      // Each section has its own reuse identifier, so a recycled cell is of the class wanted here.
      // With none to reuse the cast gives null and a new cell is made; either way the setup call
      // below must run, because a recycled cell still shows its former user.
      auto cell = std::dynamic_pointer_cast<KWLPeopleCell>(tv.dequeueReusableCell("people"));
      if (!cell) cell = std::make_shared<KWLPeopleCell>("people");
      cell->setupPeopleCellWithUser(user, std::string("recommended"));
      return cell;
    }
    auto cell = std::dynamic_pointer_cast<KWLFollowerTableViewCell>(tv.dequeueReusableCell("follower"));
    if (!cell) cell = std::make_shared<KWLFollowerTableViewCell>("follower");
    cell->setupFollowerCellWithUser(user);
    return cell;
  }

 private:
  std::shared_ptr<ui::TableView> table_;
  std::vector<std::shared_ptr<KWLUser>> users_;
};

// The recent broadcasts in a broadcast list whose rows can be swiped away.
class KWLBroadcastListStage : public ui::ViewController {
 public:
  void viewDidLoad() override {
    auto table = KWLBroadcastTableview::make(view()->bounds(), true,
                                             {{"path", "/api/v4/getRecentBroadcasts"}, {"parameters", foundation::Value::object()}});
    table->setCanEdit(true);
    table->setContentInset({64, 0, 0, 0});
    table->setContentOffset({0, -64});
    view()->addSubview(table);
    table->loadUserBroadcastData(std::nullopt);
  }
};

// The user is looked up when the screen is opened, not when the table of screens is built. If no
// user object is held, one with just the stored identifier is used, or 0 when there is none.
std::shared_ptr<ui::ViewController> listOf(unsigned long type) {
  auto me = KWLUtility::currentUser();
  if (!me) {
    me = std::make_shared<KWLUser>();
    me->setUserID(KWLUtility::currentUserId().value_or(0));
  }
  return std::make_shared<KWLProfileDetailViewController>(type, me);
}

}  // namespace

std::vector<KWLProfileGalleryScreen> kwl_profileGalleryScreens() {
  return {
      {"个人名片 (KWLProfileCardView)", [] { return std::make_shared<KWLProfileCardStage>(); }},
      {"黑名单 (KWLProfileDetailViewController)", [] { return listOf(KWLProfileDetailViewController::Blacklist); }},
      {"我的关注 (KWLUserTableView)", [] { return listOf(KWLProfileDetailViewController::Following); }},
      {"我的粉丝 (KWLUserTableView)", [] { return listOf(KWLProfileDetailViewController::Followers); }},
      {"通讯录 (KWLContactsTableView)", [] { return std::make_shared<KWLContactsStage>(); }},
      {"用户行 (KWLPeopleCell, KWLFollowerTableViewCell)", [] { return std::make_shared<KWLUserRowsStage>(); }},
      {"直播列表 (KWLBroadcastTableview)", [] { return std::make_shared<KWLBroadcastListStage>(); }},
  };
}
