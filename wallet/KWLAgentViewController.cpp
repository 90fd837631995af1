#include "wallet/KWLAgentViewController.h"

#include "app/core/KWLUtility.h"
#include "app/core/NSNumber+KWLAdditions.h"
#include "app/ui/KWLConfig.h"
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
std::shared_ptr<Self> lock(const std::weak_ptr<ui::Responder>& weak) { return std::static_pointer_cast<Self>(weak.lock()); }
}  // namespace

Self::KWLAgentViewController(std::shared_ptr<KWLAgentViewModel> viewModel) : viewModel_(std::move(viewModel)) {}

void Self::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  setTitle(KWLLocalizedString("我旗下的直播台"));
  view()->setBackgroundColor(KWLConfig::defaultBackgroudColor());
  table_ = std::make_shared<ui::TableView>(view()->bounds(), ui::TableViewStyle::Grouped);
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
  total_->setTextColor(ui::Color::rgb255(255, 188, 0));
  total_->setText("0");
  header->addSubview(total_);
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
  const double top = navigationController() ? 64 : 0;
  table_->setFrame({0, top, b.width(), b.height() - top});
  if (emptyView_) emptyView_->setFrame({0, top, b.width(), b.height() - top});
}

void Self::reloaded(bool ok) {
  if (ok) {
    total_->setText(kwl_formatStringWithCommaAndDecimalDigits(viewModel_->totalStationNotes().value_or(0)));
    table_->reloadData();
  }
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
    auto none = std::make_shared<ui::Label>(ui::Rect{0, 40, b.width(), 108});
    none->setTextAlignment(ui::TextAlignment::Center);
    none->setText(KWLLocalizedString("您还没有团队成员"));
    none->setTextColor(ui::Color::rgb255(153, 153, 153));
    none->setBackgroundColor(ui::Color::whiteColor());
    emptyView_->addSubview(none);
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
  if (section < 0 || section >= static_cast<long>(titles.size())) return std::nullopt;
  return titles[std::size_t(section)];
}

std::shared_ptr<ui::TableViewCell> Self::cellForRow(ui::TableView& table, ui::IndexPath path) {
  auto cell = std::static_pointer_cast<KWLAgentCell>(table.dequeueReusableCell(kCellID, path));
  const auto& row = viewModel_->agentCellViewModelAtIndexPath(path);
  cell->setViewModel(row);
  // The first row of a section has no divider.
  if (path.row == 0) cell->lineView().setHidden(true);
  cell->setBackgroundColor(row->isShowCoverView() ? ui::Color::rgb255(232, 231, 231) : ui::Color::whiteColor());
  cell->setRightButtons({});
  if (!row->isShowCoverView()) {
    cell->addRightButton(KWLLocalizedString("删除"), ui::Color::rgb255(255, 59, 48));
    cell->setSwipeDelegate(weakAs<Self>());
  }
  return cell;
}

void Self::didTriggerRightButton(ui::TableViewCell& cell, std::size_t) {
  if (auto path = table_->indexPathForCell(cell)) deleteRow(*path);
}

void Self::deleteRow(ui::IndexPath path) {
  std::weak_ptr<ui::Responder> weak = weak_from_this();
  viewModel_->deleteItemByIndexPath(path, [weak, path](bool ok, const std::string& error) {
    auto self = lock(weak);
    if (!self) return;
    if (ok) {
      self->table_->reloadData();
    } else {
      self->table_->hideSwipeButtons();
      ui::TopBarMessage::show(*self->view(), error.empty() ? KWLLocalizedString("删除失败") : error);
    }
  });
}
