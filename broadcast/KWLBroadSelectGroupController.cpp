/*
 * Shows a paged list of chat groups, lets the user tick several and hands the picks to
 * selectedGroupBlock_ before leaving the page. Replies append to groups_ and marks_, two lists
 * that run in parallel, one mark per row. Table callbacks change the marks, and the confirm
 * button's count is derived from them. Scrolling near the end loads the next page while nextURL_
 * is set, and isRefresh_ keeps requests from overlapping.
 */
#include "broadcast/KWLBroadSelectGroupController.h"

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "app/ui/UIViewController+KWLAdditions.h"
#include "models/chat/KWLChatGroup.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/Json.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"

namespace {

// A group row: the group's first avatar, its name and a tick while the row is selected.
class GroupCell : public ui::TableViewCell {
 public:
  explicit GroupCell(const std::string& identifier) : ui::TableViewCell(ui::TableViewCellStyle::Default, identifier) {
    setBackgroundColor(ui::Color::whiteColor());
    // With the built-in selection style off, the tick is what shows a selected row.
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    tick_ = std::make_shared<ui::ImageView>(ui::Rect{0, 0, 22, 22});
    tick_->setImage(ui::Image::named("icon_select_tick"));
    tick_->setHidden(true);
    setAccessoryView(tick_);
  }
  // Both branches set an image, so a reused cell does not keep the avatar of the group it showed
  // before.
  void setupSelectFollowerGroupCell(const KWLChatGroup& group) {
    textLabel().setText(group.groupName().value_or(""));
    textLabel().setFont(KWLConfig::baseRegularFontWithSize(16));
    const auto& avatars = group.groupAvatarURLs();
    auto placeholder = ui::Image::named("default_user_icon");
    if (avatars && !avatars->empty()) {
      imageView().setImageWithURL(avatars->front(), placeholder);
    } else {
      imageView().setImage(placeholder);
    }
  }
  void setSelected(bool selected, bool animated) override {
    ui::TableViewCell::setSelected(selected, animated);
    tick_->setHidden(!selected);
  }

 private:
  std::shared_ptr<ui::ImageView> tick_;
};

}  // namespace

// The view hierarchy also holds the table, which may outlive this object, so its links back are
// cut. The table is null if viewDidLoad never ran.
KWLBroadSelectGroupController::~KWLBroadSelectGroupController() {
  if (tableView_) {
    tableView_->setDataSource({});
    tableView_->setDelegate({});
  }
}

void KWLBroadSelectGroupController::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  const ui::Rect bounds = view()->bounds();
  view()->setBackgroundColor(KWLConfig::defaultBackgroudColor());
  setTitle(KWLUtility::KWLLocalizedString("请选择直播群组"));
  // The handlers are stored in views this controller owns; a strong pointer in them would form a
  // cycle and keep the page alive. shared_from_this needs the controller to be owned by a
  // shared_ptr by now.
  std::weak_ptr<KWLBroadSelectGroupController> weak =
      std::static_pointer_cast<KWLBroadSelectGroupController>(shared_from_this());
  kwl_addBackButtonWithAction(*this, [weak](std::shared_ptr<ui::BarButtonItem>) {
    if (auto self = weak.lock()) self->backAction();
  });
  groups_.clear();
  marks_.clear();

  tableView_ = std::make_shared<ui::TableView>(ui::Rect{0, 0, bounds.size.width, bounds.size.height - 60});
  tableView_->setContentInset({64, 0, 0, 0});
  tableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
  tableView_->setBackgroundColor(KWLConfig::defaultBackgroudColor());
  auto background = std::make_shared<ui::View>(bounds);
  background->setBackgroundColor(ui::Color::patternImage(ui::Image::named("bg-pattern")));
  tableView_->setBackgroundView(background);
  // Lets earlier picks stay selected when another row is tapped.
  tableView_->setAllowsMultipleSelection(true);
  tableView_->registerCellClass<GroupCell>(kCellIdentifier);
  tableView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(
      std::static_pointer_cast<KWLBroadSelectGroupController>(shared_from_this())));
  tableView_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(
      std::static_pointer_cast<KWLBroadSelectGroupController>(shared_from_this())));
  view()->addSubview(tableView_);

  auto footer = std::make_shared<ui::View>(ui::Rect{0, bounds.size.height - 60, bounds.size.width, 60});
  // Centred in the footer: a width of 375 gives x = 40, and 8 + 44 leaves 8 of the 60 points
  // below.
  confirmButton_ = std::make_shared<ui::Button>(ui::Rect{(bounds.size.width - 295) / 2, 8, 295, 44});
  confirmButton_->layer().setCornerRadius(4);
  confirmButton_->setClipsToBounds(true);
  confirmButton_->setBackgroundColor(KWLConfig::defaultTintColor());
  confirmButton_->setTitleColor(ui::Color::whiteColor());
  confirmButton_->setAccessibilityIdentifier("groups.confirm");
  confirmButton_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto self = weak.lock()) self->confirmSelection();
  });
  footer->addSubview(confirmButton_);
  view()->addSubview(footer);

  // Must come before loadGroup, which returns at once while the flag is set. The button update
  // then gives the disabled look until something is ticked.
  isRefresh_ = false;
  loadGroup(std::nullopt);
  updateConfirmButton();
}

void KWLBroadSelectGroupController::viewWillAppear(bool animated) {
  KWLBaseViewController::viewWillAppear(animated);
  if (auto* nav = navigationController()) nav->setNavigationBarHidden(false, animated);
}

// Requests one page: the first when `path` is empty, otherwise the address given. A call made
// while another request is running is dropped, not queued.
void KWLBroadSelectGroupController::loadGroup(const std::optional<std::string>& path) {
  if (isRefresh_) return;
  isRefresh_ = true;
  std::weak_ptr<KWLBroadSelectGroupController> weak =
      std::static_pointer_cast<KWLBroadSelectGroupController>(shared_from_this());
  // Kept by value because `path` can refer to nextURL_, which the reply overwrites.
  const bool firstPage = !path.has_value();
  KWLNetworkingManager::postRequestWithPath(
      path ? *path : std::string(kFirstPagePath), foundation::Value(),
      [weak, firstPage](const foundation::Value& reply) {
        // The reply may arrive after the page is gone; it is then ignored.
        auto self = weak.lock();
        if (!self) return;
        const foundation::Value* list = foundation::findPath(reply, "data.conversations");
        // A reply without the list counts as an empty page.
        auto page = list ? KWLBaseModel::objectArrayWithKeyValuesArray<KWLChatGroup>(*list)
                         : std::vector<std::shared_ptr<KWLChatGroup>>{};
        // The first page replaces the rows; later pages append, so existing row numbers and their
        // marks stay valid.
        if (firstPage) {
          self->groups_.clear();
          self->marks_.clear();
        }
        for (auto& group : page) {
          // Skipping a null entry in both lists keeps them the same length, which confirmSelection
          // requires.
          if (!group) continue;
          self->groups_.push_back(std::move(group));
          self->marks_.push_back(false);
        }
        self->nextURL_ = foundation::textAt(reply, "meta.next_url");
        // An empty address means the same as none: there are no more pages, and scrolling stops
        // loading.
        if (self->nextURL_ && self->nextURL_->empty()) self->nextURL_.reset();
        self->isRefresh_ = false;
        self->tableView_->reloadData();
        // Reloading forgets the table's selection; the ticks stay.
        for (std::size_t i = 0; i < self->marks_.size(); ++i) {
          if (self->marks_[i]) {
            self->tableView_->selectRow(ui::IndexPath{0, static_cast<long>(i)}, false, ui::TableViewScrollPosition::None);
          }
        }
      },
      [weak](const net::HttpError&) {
        // Without this reset no further page could load. nextURL_ is left alone, so after a failed
        // later page the next scroll near the end tries it again.
        if (auto self = weak.lock()) self->isRefresh_ = false;
      });
}

long KWLBroadSelectGroupController::numberOfRows(ui::TableView&, long) { return static_cast<long>(groups_.size()); }

std::shared_ptr<ui::TableViewCell> KWLBroadSelectGroupController::cellForRow(ui::TableView& table, ui::IndexPath path) {
  auto cell = table.dequeueReusableCell(kCellIdentifier);
  if (!cell) cell = std::make_shared<GroupCell>(kCellIdentifier);
  const auto row = static_cast<std::size_t>(path.row);
  // The row is checked against groups_ before use; a row outside it gets a cell with no group
  // filled in.
  if (auto* groupCell = dynamic_cast<GroupCell*>(cell.get()); groupCell && row < groups_.size() && groups_[row]) {
    groupCell->setupSelectFollowerGroupCell(*groups_[row]);
  }
  return cell;
}

// Records the tick for one row and refreshes the button. A row outside marks_ changes nothing.
void KWLBroadSelectGroupController::mark(long row, bool ticked) {
  if (row >= 0 && static_cast<std::size_t>(row) < marks_.size()) marks_[static_cast<std::size_t>(row)] = ticked;
  updateConfirmButton();
}

void KWLBroadSelectGroupController::didSelectRow(ui::TableView&, ui::IndexPath path) { mark(path.row, true); }

void KWLBroadSelectGroupController::didDeselectRow(ui::TableView&, ui::IndexPath path) { mark(path.row, false); }

void KWLBroadSelectGroupController::didHighlightRow(ui::TableView& table, ui::IndexPath path) {
  // A row that has no cell at the moment, such as one scrolled out of view, is skipped.
  if (auto cell = table.cellForRow(path)) cell->contentView().setBackgroundColor(KWLConfig::defaultCellHighlightedColor());
}

void KWLBroadSelectGroupController::didUnhighlightRow(ui::TableView& table, ui::IndexPath path) {
  if (auto cell = table.cellForRow(path)) cell->contentView().setBackgroundColor(ui::Color::whiteColor());
}

// Runs on each scroll step, so the checks for a next page and a running request come first. With
// content 2000 high and 600 visible, loading starts once the offset exceeds 1400 -
// kNextPageDistance.
void KWLBroadSelectGroupController::scrollViewDidScroll(ui::ScrollView& scrollView) {
  if (!nextURL_ || isRefresh_) return;
  const double visibleBottom = scrollView.contentOffset().y + scrollView.bounds().size.height;
  if (visibleBottom > scrollView.contentSize().height - kNextPageDistance) loadGroup(nextURL_);
}

// Recounts from marks_ instead of keeping a running total, so it cannot drift from the ticks.
// Three ticks give "选择群组（3）"; none gives the plain title, dimmed and disabled.
void KWLBroadSelectGroupController::updateConfirmButton() {
  if (!confirmButton_) return;
  long ticked = 0;
  for (bool mark : marks_) ticked += mark ? 1 : 0;
  const std::string title = KWLUtility::KWLLocalizedString("选择群组");
  confirmButton_->setEnabled(ticked > 0);
  confirmButton_->setAlpha(ticked > 0 ? 1.0 : 0.8);
  confirmButton_->setTitle(ticked > 0 ? title + "（" + std::to_string(ticked) + "）" : title);
}

// Passes on the ticked groups in list order, not in the order they were tapped. Without a
// callback, or if the lists differ in length, nothing happens and the page stays open.
void KWLBroadSelectGroupController::confirmSelection() {
  if (marks_.size() != groups_.size() || !selectedGroupBlock_) return;
  std::vector<std::shared_ptr<KWLChatGroup>> chosen;
  for (std::size_t i = 0; i < groups_.size(); ++i) {
    if (marks_[i]) chosen.push_back(groups_[i]);
  }
  // The callback or the pop may release the last outside reference to this controller; this one
  // keeps it valid until the method returns.
  auto keepAlive = shared_from_this();
  selectedGroupBlock_(chosen.empty() ? Groups() : Groups(std::move(chosen)));
  if (auto* nav = navigationController()) nav->popViewController(true);
}

// Leaving without a choice still calls the callback, with no value, so its owner learns that the
// selection ended. Unlike confirming, it pops the page even when no callback is set.
void KWLBroadSelectGroupController::backAction() {
  auto keepAlive = shared_from_this();
  if (selectedGroupBlock_) selectedGroupBlock_(std::nullopt);
  if (auto* nav = navigationController()) nav->popViewController(true);
}
