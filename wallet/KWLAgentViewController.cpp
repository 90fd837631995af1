/*
 * Shows the view model's sections in a grouped table, with a total above it and an overlay view
 * when there are no sections. Loading the view starts the request; its result comes back through
 * one refresh method that updates the total, the rows and the overlay. The table callbacks read
 * straight from the view model, so its data and the table must change together: a reload follows
 * each successful load or removal. Taps and swipes are turned back into index paths, and the view
 * model decides which rows may be removed.
 */
#include "wallet/KWLAgentViewController.h"

#include "app/core/KWLShellHooks.h"
#include "app/core/KWLUtility.h"
#include "app/core/NSNumber+KWLAdditions.h"
#include "app/ui/KWLBaseNavigationController.h"
#include "app/ui/KWLConfig.h"
#include "app/ui/NSAttributedString+KWLAddtions.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TopBarMessage.h"
#include "wallet/KWLAgentCell.h"
#include "wallet/KWLAgentViewModel.h"

namespace {
using Self = KWLAgentViewController;
constexpr const char* kCellID = "AgentTableViewCell";
// The cast is unchecked, so pass only weak pointers taken from this controller. An expired one
// gives null, which the callbacks treat as nothing to do.
std::shared_ptr<Self> lock(const std::weak_ptr<ui::Responder>& weak) { return std::static_pointer_cast<Self>(weak.lock()); }
}  // namespace

Self::KWLAgentViewController(std::shared_ptr<KWLAgentViewModel> viewModel) : viewModel_(std::move(viewModel)) {}

void Self::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  setTitle(KWLLocalizedString("我旗下的直播台"));
  view()->setBackgroundColor(KWLConfig::defaultBackgroudColor());
  table_ = std::make_shared<ui::TableView>(view()->bounds(), ui::TableViewStyle::Grouped);
  // cellForRow casts dequeued cells to KWLAgentCell without a check, so this factory must keep
  // making that type under this identifier.
  table_->registerCell(kCellID, [](const std::string& id) {
    return std::make_shared<KWLAgentCell>(ui::TableViewCellStyle::Default, id);
  });
  auto self = weakAs<Self>();
  table_->setDataSource(self);
  table_->setDelegate(self);
  const double w = view()->bounds().width();
  auto header = std::make_shared<ui::View>(ui::Rect{0, 0, w, 54});
  header->setBackgroundColor(ui::Color::whiteColor());
  auto caption = std::make_shared<ui::Label>(ui::Rect{15, 0, (w - 30) / 2, 54});
  caption->setText(KWLLocalizedString("台券总额"));
  caption->setFont(KWLConfig::baseRegularFontWithSize(16));
  caption->setTextColor(ui::Color::rgb255(102, 102, 102));
  header->addSubview(caption);
  total_ = std::make_shared<ui::Label>(ui::Rect{w / 2, 0, (w - 30) / 2, 54});
  total_->setTextAlignment(ui::TextAlignment::Right);
  total_->setFont(KWLConfig::baseMediumFontWithSize(14));
  header->addSubview(total_);
  // No reply has arrived yet, so this first call fills the label with 0 rather than leaving it
  // blank.
  showTotal();
  table_->setTableHeaderView(header);
  view()->addSubview(table_);

  std::weak_ptr<ui::Responder> weak = weak_from_this();
  viewModel_->load([weak](bool ok) {
    if (auto self = lock(weak)) self->reloaded(ok);
  });
  // Before the first answer the list is empty: the blank cover shows after 0.1 s.
  foundation::afterSeconds(0.1, [weak] {
    if (auto self = lock(weak)) self->reloaded(false);
  });
}

void Self::viewDidLayoutSubviews() {
  const ui::Rect b = view()->bounds();
  // Inside a navigation controller the content starts 64 points down: a view 568 high leaves 504
  // for the table. The cover gets the same frame so that it hides the table exactly.
  const double top = navigationController() ? 64 : 0;
  table_->setFrame({0, top, b.width(), b.height() - top});
  if (emptyView_) emptyView_->setFrame({0, top, b.width(), b.height() - top});
}

// " ", the Tai-note icon, " " and the total grouped by thousands.
void Self::showTotal() {
  ui::TextAttributes plain;
  plain.font = KWLConfig::baseRegularFontWithSize(14);
  ui::AttributedString text(" ", plain);
  text.append(kwl_attachmentAttributedStringWithImageNamed("taiNoteIcon", {0, 0, 18, 10}));
  ui::TextAttributes figure;
  figure.font = KWLConfig::baseMediumFontWithSize(14);
  figure.foregroundColor = ui::Color::rgb255(255, 188, 0);
  // A missing total counts as 0, and the cast drops any fraction: 1234.9 is shown as 1,234.
  text.append(" " + kwl_formatStringWithComma(static_cast<std::int64_t>(viewModel_->totalStationNotes().value_or(0))),
              figure);
  total_->setAttributedText(text);
}

// Runs for a good load, a failed one and the early timer. A failure leaves the total and rows as
// they were.
void Self::reloaded(bool ok) {
  if (ok) {
    showTotal();
    table_->reloadData();
  }
  // The cover depends on the view model's sections and not on ok, so a failed first load shows it
  // as well. It is built once, on first need, and afterwards only hidden or shown.
  const bool blank = viewModel_->showBlankView();
  if (blank && !emptyView_) {
    const ui::Rect b = view()->bounds();
    emptyView_ = std::make_shared<ui::View>(ui::Rect{0, 64, b.width(), b.height() - 64});
    emptyView_->setBackgroundColor(KWLConfig::defaultBackgroudColor());
    auto title = std::make_shared<ui::Label>(ui::Rect{15, 15, b.width() - 30, 17});
    title->setText(KWLLocalizedString("团队成员"));
    title->setFont(KWLConfig::baseRegularFontWithSize(14));
    title->setTextColor(ui::Color::rgb255(204, 204, 204));
    emptyView_->addSubview(title);
    // This local view shadows the bool of the same name inside the block; the setHidden call after
    // the block reads the bool again.
    auto blank = std::make_shared<ui::View>(ui::Rect{0, 40, b.width(), 108});
    blank->setBackgroundColor(ui::Color::whiteColor());
    auto none = std::make_shared<ui::Label>(ui::Rect{0, 24, b.width(), 24});
    none->setTextAlignment(ui::TextAlignment::Center);
    none->setText(KWLLocalizedString("您还没有团队成员"));
    none->setTextColor(ui::Color::rgb255(153, 153, 153));
    blank->addSubview(none);
    auto add = std::make_shared<ui::Button>(ui::Rect{0, 58, b.width(), 30});
    add->setTitle(KWLLocalizedString("添加直播台 »"));
    add->setTitleColor(ui::Color::rgb255(255, 83, 83));
    add->titleLabel().setFont(KWLConfig::baseRegularFontWithSize(14));
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    add->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
      if (auto self = lock(weak)) self->presentUserSearch();
    });
    blank->addSubview(add);
    emptyView_->addSubview(blank);
    // Added after the table, so it lies on top of it.
    view()->addSubview(emptyView_);
  }
  if (emptyView_) emptyView_->setHidden(!blank);
}

std::optional<double> Self::heightForRow(ui::TableView&, ui::IndexPath path) {
  return KWLAgentCell::cellHeightWithViewModel(viewModel_->agentCellViewModelAtIndexPath(path));
}

long Self::numberOfSections(ui::TableView&) { return viewModel_->numberOfSections(); }
long Self::numberOfRows(ui::TableView&, long section) { return viewModel_->numberOfagentCellViewModelsWithSection(section); }

std::optional<std::string> Self::titleForHeader(ui::TableView&, long section) {
  const auto& titles = viewModel_->titleArray();
  // Titles run parallel to the sections, and an index outside them yields no title.
  if (section < 0 || section >= static_cast<long>(titles.size())) return std::nullopt;
  return titles[std::size_t(section)];
}

std::shared_ptr<ui::TableViewCell> Self::cellForRow(ui::TableView& table, ui::IndexPath path) {
  auto cell = std::static_pointer_cast<KWLAgentCell>(table.dequeueReusableCell(kCellID, path));
  // A reference into the view model's list, good only while that list is unchanged; it is used
  // within this call and not stored.
  const auto& row = viewModel_->agentCellViewModelAtIndexPath(path);
  cell->setViewModel(row);
  // The first row of a section has no divider.
  if (path.row == 0) cell->lineView().setHidden(true);
  cell->setBackgroundColor(row->isShowCoverView() ? ui::Color::rgb255(232, 231, 231) : ui::Color::whiteColor());
  // A reused cell may still carry the delete button from an earlier row. Clearing first keeps it
  // off former members and prevents a second one on current members.
  cell->setRightButtons({});
  if (!row->isShowCoverView()) {
    cell->addRightButton(KWLLocalizedString("删除"), ui::Color::rgb255(255, 59, 48));
    cell->setSwipeDelegate(weakAs<Self>());
  }
  return cell;
}

std::shared_ptr<ui::View> Self::viewForFooter(ui::TableView& table, long section) {
  auto footer = std::make_shared<ui::View>(ui::Rect{0, 0, table.bounds().width(), 30});
  // Later sections get an empty footer of the same height, so the add link appears once, under the
  // first section.
  if (section != 0) return footer;
  footer->setBackgroundColor(KWLConfig::defaultBackgroudColor());
  const ui::Rect frame{15, 0, table.bounds().width() - 30, 30};
  auto text = std::make_shared<ui::Label>(frame);
  text->setText(KWLLocalizedString("添加直播台 »"));
  text->setTextAlignment(ui::TextAlignment::Right);
  text->setFont(KWLConfig::baseRegularFontWithSize(12));
  text->setTextColor(ui::Color::rgb255(153, 153, 153));
  footer->addSubview(text);
  // The button has no title and covers the label's frame. It is added last so that it lies above
  // the text and takes the touch.
  auto button = std::make_shared<ui::Button>(frame);
  std::weak_ptr<ui::Responder> weak = weak_from_this();
  button->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto self = lock(weak)) self->presentUserSearch();
  });
  footer->addSubview(button);
  return footer;
}

bool Self::shouldHighlightRow(ui::TableView&, ui::IndexPath path) {
  // The row lookup throws for a path past the end, so the counts are checked first. didSelectRow
  // relies on this check too.
  if (path.section >= viewModel_->numberOfSections() || path.row >= viewModel_->numberOfagentCellViewModelsWithSection(path.section)) {
    return false;
  }
  return !viewModel_->agentCellViewModelAtIndexPath(path)->isShowCoverView();
}

void Self::didSelectRow(ui::TableView& table, ui::IndexPath path) {
  // Deselecting comes before the check, so a row that does not react is not left selected either.
  table.deselectRow(path, true);
  if (!shouldHighlightRow(table, path)) return;  // former members do not react
  KWLShellHooks::showProfileCard(viewModel_->agentCellViewModelAtIndexPath(path)->user());
}

void Self::presentUserSearch() {
  auto search = KWLShellHooks::makeScreen("userSearch", nullptr);
  // No screen from the hook means nothing is presented.
  if (!search) return;
  auto navigation = std::make_shared<KWLBaseNavigationController>(search);
  navigation->setModalTransitionStyle(ui::ModalTransitionStyle::CrossDissolve);
  presentViewController(navigation, true);
}

void Self::didTriggerRightButton(ui::TableViewCell& cell, std::size_t) {
  // The path is looked up at the moment of the tap, because rows may have moved since the cell was
  // filled. A cell no longer in the table has no path and is ignored. The button index is not
  // needed, as a row has just one button.
  if (auto path = table_->indexPathForCell(cell)) deleteRow(*path);
}

void Self::deleteRow(ui::IndexPath path) {
  std::weak_ptr<ui::Responder> weak = weak_from_this();
  viewModel_->deleteItemByIndexPath(path, [weak, path](bool ok, const std::string& error) {
    auto self = lock(weak);
    if (!self) return;
    if (ok) {
      // The view model has already erased the row when it reports success, so the table reads the
      // new counts here.
      self->table_->reloadData();
    } else {
      // The row stays, so its open swipe button is closed before the message appears. An empty
      // error text falls back to a general one.
      self->table_->hideSwipeButtons();
      ui::TopBarMessage::show(*self->view(), error.empty() ? KWLLocalizedString("删除失败") : error);
    }
  });
}
