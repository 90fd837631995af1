#include "account/KWLAccAuthenticationView.h"

#include "account/KWLAccAuthenOptCell.h"
#include "account/KWLAccAuthenRightButton.h"
#include "account/KWLAccBindOptCell.h"
#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

KWLAccAuthenticationView::KWLAccAuthenticationView() : ui::TableView({}, ui::TableViewStyle::Grouped) {}

std::shared_ptr<KWLAccAuthenticationView> KWLAccAuthenticationView::accAuthenticationView() {
  auto view = std::make_shared<KWLAccAuthenticationView>();
  view->setSeparatorColor(KWLConfig::divideLineColor());
  view->setDataSource(view->weakAs<ui::TableViewDataSource>());
  view->setDelegate(view->weakAs<ui::TableViewDelegate>());
  return view;
}

ui::View& KWLAccAuthenticationView::headerView() {
  if (!headerView_) {
    const double width = ui::Screen::main().bounds().width();
    headerView_ = std::make_shared<ui::View>(ui::Rect{0, 0, width, kTipsHeight});
    headerView_->setBackgroundColor(ui::Color::rgb255(255, 130, 130));
    headerView_->addSubview(headerLabel_ = std::make_shared<ui::Label>(ui::Rect{0, 0, width, kTipsHeight}));
    headerLabel_->setFont(KWLConfig::baseRegularFontWithSize(12));
    headerLabel_->setTextColor(ui::Color::whiteColor());
    headerLabel_->setTextAlignment(ui::TextAlignment::Center);
  }
  return *headerView_;
}

ui::Label& KWLAccAuthenticationView::headerLabel() {
  headerView();
  return *headerLabel_;
}

void KWLAccAuthenticationView::updateWithDataSource(const std::optional<Sections>& dataSource,
                                                    const std::optional<std::string>& tips) {
  if (!dataSource) return;
  if (tips && !tips->empty()) {
    headerLabel().setText(*tips);
    setTableHeaderView(headerView_);
  }
  dataSourceArr_ = *dataSource;
  reloadData();
}

const KWLAccAuthenRow* KWLAccAuthenticationView::row(ui::IndexPath path) const {
  if (path.section < 0 || std::size_t(path.section) >= dataSourceArr_.size()) return nullptr;
  const auto& rows = dataSourceArr_[std::size_t(path.section)];
  if (path.row < 0 || std::size_t(path.row) >= rows.size()) return nullptr;
  return &rows[std::size_t(path.row)];
}

long KWLAccAuthenticationView::numberOfSections(ui::TableView&) { return long(dataSourceArr_.size()); }

long KWLAccAuthenticationView::numberOfRows(ui::TableView&, long section) {
  if (section < 0 || std::size_t(section) >= dataSourceArr_.size()) return 0;
  return long(dataSourceArr_[std::size_t(section)].size());
}

std::shared_ptr<ui::TableViewCell> KWLAccAuthenticationView::cellForRow(ui::TableView& table, ui::IndexPath path) {
  const KWLAccAuthenRow* r = row(path);
  if (path.section == 0) {
    auto cell = KWLAccAuthenOptCell::cellWithTableView(table);
    if (!r) return cell;
    cell->setTag(r->tag);
    cell->titleLabel().setText(r->title);
    cell->subTitleLabel().setText(r->subTitle);
    cell->subTitleLabel().setTextColor(r->subTitleColor);
    return cell;
  }
  auto cell = KWLAccBindOptCell::cellWithTableView(table);
  if (!r) return cell;
  cell->titleLabel().setText(r->title);
  auto& button = cell->bindButton();
  button.setTag(r->tag);
  button.setSelected(r->bindMark);
  cell->iconImageView().setImage(ui::Image::named(r->image));
  button.removeAllTargets();
  std::weak_ptr<KWLAccAuthenticationView> weak = sharedAs<KWLAccAuthenticationView>();
  button.addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control& sender) {
    if (auto s = weak.lock()) s->bindAccount(sender);
  });
  return cell;
}

std::optional<double> KWLAccAuthenticationView::heightForRow(ui::TableView&, ui::IndexPath path) {
  return path.section == 0 ? kVerificationRowHeight : kBindingRowHeight;
}

std::optional<double> KWLAccAuthenticationView::heightForHeader(ui::TableView&, long) { return 0.001; }

void KWLAccAuthenticationView::didSelectRow(ui::TableView& table, ui::IndexPath path) {
  table.deselectRow(path, true);
  if (path.section != 0) return;
  auto cell = ui::TableView::cellForRow(path);
  const KWLAccAuthenRow* r = row(path);
  const long tag = cell ? cell->tag() : (r ? r->tag : 0);
  if (authenResponse) authenResponse(tag);
}

void KWLAccAuthenticationView::bindAccount(ui::Control& button) {
  button.setUserInteractionEnabled(false);
  std::weak_ptr<ui::View> weakButton = button.sharedAs<ui::View>();
  foundation::afterSeconds(kBindButtonPauseSeconds, [weakButton] {
    if (auto b = weakButton.lock()) b->setUserInteractionEnabled(true);
  });
  if (bindResponse) bindResponse(button.tag(), button.isSelected());
}
