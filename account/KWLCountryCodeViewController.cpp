/*
 * Shows the calling codes in two stages: viewDidLoad stores a flat list, then a task on the
 * picker's own queue sorts it, and the main queue swaps in the sections with their titles. An
 * empty indexGroups_ marks the first stage, in which the table is told of no sections. Cells and
 * taps both find their data through record(), which checks the bounds.
 */
#include "account/KWLCountryCodeViewController.h"

#include "account/KWLCountryCodeCell.h"

#include "platform/foundation/Json.h"
#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"

KWLCountryCodeViewController::KWLCountryCodeViewController()
    : countryCodeArray_(std::make_unique<foundation::Value>(foundation::Value::array())) {}

KWLCountryCodeViewController::~KWLCountryCodeViewController() {
  // The queue's last task may still be sorting; it finishes before the queue goes.
  queue_.reset();
}

std::shared_ptr<ui::View> KWLCountryCodeViewController::defaultBackgroundView() {
  if (!defaultBackgroundView_) {
    defaultBackgroundView_ = std::make_shared<ui::View>();
    defaultBackgroundView_->setBackgroundColor(ui::Color::patternImage(ui::Image::named("bg-pattern")));
  }
  return defaultBackgroundView_;
}

void KWLCountryCodeViewController::viewDidLoad() {
  KWLBaseTableViewController::viewDidLoad();
  auto table = tableView();
  table->setBackgroundView(defaultBackgroundView());
  table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
  table->setSectionIndexColor(KWLConfig::defaultTintColor());
  table->setRowHeight(kRowHeight);
  table->setSectionHeaderHeight(kSectionHeaderHeight);
  // The table runs under the translucent navigation bar; its rows start below it.
  table->setContentInset({64, 0, 0, 0});
  // With an inset of 64 the top resting position is -64; at offset 0 the first 64 points of the
  // list would start under the bar.
  table->setContentOffset({0, -64});
  table->registerCellClass<KWLCountryCodeCell>(KWLCountryCodeCell::kReuseIdentifier);
  table->setDataSource(weakAs<ui::TableViewDataSource>());
  table->setDelegate(weakAs<ui::TableViewDelegate>());
  setTitle(KWLLocalizedString("国际区号"));

  *countryCodeArray_ = KWLUtility::getCountryCodes();
  // indexGroups_ is still empty here, so the table stays blank although the flat list is stored.
  table->reloadData();
  queue_ = std::make_unique<foundation::SerialQueue>("com.qtx");
  // The task holds the picker weakly and locks it on the main queue. A strong reference could make
  // the task the last owner, and the picker would then be destroyed on the very queue its
  // destructor waits for.
  std::weak_ptr<KWLCountryCodeViewController> weak = sharedAs<KWLCountryCodeViewController>();
  queue_->async([weak] {
    KWLUtility::getSortedCountryCode([weak](const foundation::Value& groups, const std::vector<std::string>& index) {
      foundation::mainQueue().async([weak, groups, index] {
        auto s = weak.lock();
        if (!s) return;
        *s->countryCodeArray_ = groups;
        // Set in the same main-queue block as the sections, so title i belongs to section i
        // whenever the table asks.
        s->indexGroups_ = index;
        s->tableView()->reloadData();
      });
    });
  });
}

// Returns a pointer into countryCodeArray_, valid until the sorted list replaces the array, so use
// it at once. It is null before sorting and for a path out of range: with sections of 3 and 5
// rows, {1, 4} is the last record and {1, 5} gives null.
const foundation::Value* KWLCountryCodeViewController::record(ui::IndexPath path) const {
  if (indexGroups_.empty() || !countryCodeArray_->is_array()) return nullptr;
  if (path.section < 0 || std::size_t(path.section) >= countryCodeArray_->size()) return nullptr;
  const auto& section = (*countryCodeArray_)[std::size_t(path.section)];
  if (!section.is_array() || path.row < 0 || std::size_t(path.row) >= section.size()) return nullptr;
  return &section[std::size_t(path.row)];
}

long KWLCountryCodeViewController::numberOfSections(ui::TableView&) { return long(indexGroups_.size()); }

long KWLCountryCodeViewController::numberOfRows(ui::TableView&, long section) {
  if (indexGroups_.empty() || section < 0 || std::size_t(section) >= countryCodeArray_->size()) return 0;
  const auto& rows = (*countryCodeArray_)[std::size_t(section)];
  return rows.is_array() ? long(rows.size()) : 0;
}

std::shared_ptr<ui::TableViewCell> KWLCountryCodeViewController::cellForRow(ui::TableView& table, ui::IndexPath path) {
  auto cell = std::dynamic_pointer_cast<KWLCountryCodeCell>(
      table.dequeueReusableCell(KWLCountryCodeCell::kReuseIdentifier, path));
  if (!cell) cell = std::make_shared<KWLCountryCodeCell>();
  if (const auto* r = record(path)) cell->setupCountryCodeCell(*r, path);
  return cell;
}

std::optional<std::string> KWLCountryCodeViewController::titleForHeader(ui::TableView&, long section) {
  if (section < 0 || std::size_t(section) >= indexGroups_.size()) return std::nullopt;
  return indexGroups_[std::size_t(section)];
}

std::vector<std::string> KWLCountryCodeViewController::sectionIndexTitles(ui::TableView&) { return indexGroups_; }

void KWLCountryCodeViewController::didSelectRow(ui::TableView&, ui::IndexPath path) {
  const auto* r = record(path);
  if (!r) return;
  // The delegate comes before the pop because the record lives in this picker, which the pop may
  // release.
  if (auto d = selectCodeDelegate_.lock()) d->didSelectRowWithCountryCode(*r);
  if (auto* nav = navigationController()) nav->popViewController(true);
}
