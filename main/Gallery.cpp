/*
 * Builds a screen that shows the UI controls in a grouped table with three parts: sample controls,
 * screens that can be opened, and a list with swipe buttons. The controller is the table's data
 * source and delegate, and a single row count drives the last section: pulling down resets it,
 * loading more raises it and deleting lowers it. Each change is followed by a reload or a row
 * deletion, so the table and the count stay equal. The tile strip and the picker draw their
 * contents from two small source objects that the controller keeps.
 */
#include "main/Gallery.h"

#include <string>
#include <vector>

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/RefreshFooter.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/VisualEffectView.h"
#include "shell/KWLGalleryScreens.h"

namespace {

const ui::Color kAccent = ui::Color::rgb255(236, 77, 73);
const long kControlRows = 8;
const long kScreensSection = 1;  // between the controls and the list

// Varies the shade by multiplying the index: 4 gives 120 + 148 % 120 = 148 for red and 110 + 212 %
// 100 = 122 for green. For an index from 0 up, red stays within 120 to 239 and green within 110 to
// 209.
ui::Color swatch(long i) { return ui::Color::rgb255(120 + int(i * 37 % 120), 110 + int(i * 53 % 100), 200); }

// A strip of coloured tiles with their numbers.
class TileSource : public ui::CollectionViewDataSource, public ui::CollectionViewDelegate {
 public:
  long numberOfItems(ui::CollectionView&, long) override { return 30; }
  std::shared_ptr<ui::CollectionViewCell> cellForItem(ui::CollectionView& cv, ui::IndexPath p) override {
    auto cell = cv.dequeueReusableCell("tile", p);
    cell->setBackgroundColor(swatch(p.row));
    cell->layer().setCornerRadius(6);
    // A reused cell already carries its label under tag 1; without this lookup each reuse would
    // stack another label on it.
    auto* label = dynamic_cast<ui::Label*>(cell->contentView().viewWithTag(1));
    if (!label) {
      auto l = std::make_shared<ui::Label>();
      l->setTag(1);
      l->setTextAlignment(ui::TextAlignment::Center);
      l->setTextColor(ui::Color::whiteColor());
      l->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
      l->setFrame(cell->contentView().bounds());
      cell->contentView().addSubview(l);
      label = l.get();
    }
    label->setText(std::to_string(p.row + 1));
    return cell;
  }
  void didSelectItem(ui::CollectionView& cv, ui::IndexPath p) override {
    if (auto cell = cv.cellForItem(p)) cell->setAlpha(cell->alpha() < 1 ? 1 : 0.5);
  }
};

// The gift counts of the product's picker: one component of 30-point rows.
class CountSource : public ui::PickerViewDataSource, public ui::PickerViewDelegate {
 public:
  long numberOfComponents(ui::PickerView&) override { return 1; }
  long numberOfRows(ui::PickerView&, long) override { return 8; }
  std::optional<double> rowHeightForComponent(ui::PickerView&, long) override { return 30; }
  std::optional<std::string> titleForRow(ui::PickerView&, long row, long) override {
    static const long counts[] = {1, 10, 30, 66, 188, 520, 1314, 9999};
    // The row is used as an index without a check, so numberOfRows must not exceed the eight
    // counts in the array.
    return std::to_string(counts[row]) + " 个";
  }
};

class GalleryController : public ui::ViewController,
                          public ui::TableViewDataSource,
                          public ui::TableViewDelegate,
                          public ui::SwipeTableViewCellDelegate {
 public:
  void viewDidLoad() override {
    auto root = view();
    root->setBackgroundColor(ui::Color::white(0.96));
    const ui::Rect b = ui::Screen::main().bounds();

    auto bar = std::make_shared<ui::View>(ui::Rect{0, 0, b.width(), 64});
    bar->setBackgroundColor(kAccent);
    // The title fills the lower 44 of the bar's 64 points, leaving the top 20 free; the table
    // begins right below at 64.
    auto title = std::make_shared<ui::Label>(ui::Rect{0, 20, b.width(), 44});
    title->setText("控件 Gallery");
    title->setTextAlignment(ui::TextAlignment::Center);
    title->setFont(ui::Font::systemFont(17, "Medium"));
    title->setTextColor(ui::Color::whiteColor());
    bar->addSubview(title);

    table_ = std::make_shared<ui::TableView>(ui::Rect{0, 64, b.width(), b.height() - 64}, ui::TableViewStyle::Grouped);
    // Cells asked for under "row" are made by this block, so the registration has to come before
    // the table first asks for one.
    table_->registerCell("row", [](const std::string& id) {
      return std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, id);
    });
    table_->setDataSource(sharedAs<GalleryController>());
    table_->setDelegate(sharedAs<GalleryController>());
    root->addSubview(table_);
    // Added last, so the bar lies above the table.
    root->addSubview(bar);

    // The controller holds the table, which holds the refresh views and their blocks; a strong
    // capture would close that circle and keep the screen alive.
    std::weak_ptr<GalleryController> weak = sharedAs<GalleryController>();
    auto header = std::make_shared<ui::RefreshHeader>();
    header->setRefreshingBlock([weak] {
      foundation::afterSeconds(1.0, [weak] {
        // The screen may close or the header be removed during the second of waiting, so both are
        // looked up again.
        if (auto self = weak.lock(); self && self->table_->refreshHeader()) {
          self->rows_ = 12;
          self->table_->reloadData();
          self->table_->refreshHeader()->endRefreshing();
        }
      });
    });
    table_->setRefreshHeader(header);
    auto footer = std::make_shared<ui::RefreshFooter>();
    footer->setRefreshingBlock([weak] {
      foundation::afterSeconds(1.0, [weak] {
        auto self = weak.lock();
        if (!self) return;
        // From 12 rows, three loads give 18, 24 and 30; the third reaches the limit and ends
        // further loading.
        self->rows_ += 6;
        self->table_->reloadData();
        auto* f = dynamic_cast<ui::RefreshFooter*>(self->table_->refreshFooter().get());
        if (!f) return;
        if (self->rows_ >= 30) f->endRefreshingWithNoMoreData();
        else f->endRefreshing();
      });
    });
    table_->setRefreshFooter(footer);
  }

  // Data source.
  long numberOfSections(ui::TableView&) override { return 3; }
  long numberOfRows(ui::TableView&, long section) override {
    if (section == kScreensSection) return static_cast<long>(kwl_galleryScreens().size());
    return section == 0 ? kControlRows : rows_;
  }
  std::optional<std::string> titleForHeader(ui::TableView&, long section) override {
    if (section == kScreensSection) return "页面 (点按打开)";
    return section == 0 ? "控件" : "列表 (左滑显示按钮)";
  }
  std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, ui::IndexPath p) override {
    // Control rows are built new for each request, so no control from another row has to be
    // removed from a reused cell.
    if (p.section == 0) return controlRow(p.row);
    if (p.section == kScreensSection) {
      auto cell = std::make_shared<ui::TableViewCell>();
      cell->textLabel().setText(kwl_galleryScreens().at(static_cast<std::size_t>(p.row)).title);
      return cell;
    }
    auto cell = table.dequeueReusableCell("row", p);
    cell->textLabel().setText("主播昵称 " + std::to_string(p.row + 1) + " 号直播间");
    cell->detailTextLabel()->setText("今天晚上八点准时开播，欢迎大家来聊天互动！");
    cell->detailTextLabel()->setTextColor(ui::Color::grayColor());
    cell->imageView().setImage(ui::Image::withColor(ui::Color::rgb255(120 + int(p.row * 9 % 120), 140, 210), {36, 36}));
    // A reused cell still has its buttons; adding them again would double them. Their order
    // matters: didTriggerRightButton takes index 1 as the delete button.
    if (cell->rightButtons().empty()) {
      cell->addRightButton("标为已读", ui::Color::rgb255(199, 199, 204), 90);
      cell->addRightButton("删除", kAccent, 70);
      cell->setSwipeDelegate(sharedAs<GalleryController>());
    }
    return cell;
  }
  std::optional<double> heightForRow(ui::TableView&, ui::IndexPath p) override {
    if (p.section != 0) return 60;
    // These heights match the frames in controlRow: the strip takes 80, the text box 8 + 80 + 8 =
    // 96, the picker 150 and the stripes 90. The controls in the other rows end within 52.
    switch (p.row) {
      case 4: return 80;
      case 5: return 96;
      case 6: return 150;
      case 7: return 90;
      default: return 52;
    }
  }

  // A listed screen opens over the gallery; its bar's "关闭" brings the gallery back.
  void didSelectRow(ui::TableView& table, ui::IndexPath p) override {
    table.deselectRow(p, true);
    if (p.section != kScreensSection) return;
    if (auto screen = kwl_galleryScreens().at(static_cast<std::size_t>(p.row)).makeClosable()) {
      presentViewController(screen, true);
    }
  }

  void didTriggerRightButton(ui::TableViewCell& cell, std::size_t index) override {
    auto p = table_->indexPathForCell(cell);
    cell.hideRightButtons(true);
    // The first button only closes the swipe; a cell that no longer has a place in the table is
    // left alone too.
    if (!p || index != 1 || rows_ == 0) return;
    // The count drops first, so numberOfRows already agrees with the table when it removes the
    // row; the other order would leave them one apart.
    --rows_;
    table_->deleteRows({*p});
  }

 private:
  std::shared_ptr<ui::TableViewCell> controlRow(long row) {
    auto cell = std::make_shared<ui::TableViewCell>();
    cell->setFrame({0, 0, table_->bounds().width(), 52});
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    ui::View& c = cell->contentView();
    // Widths come from the table because the new cell has not been laid out in it yet.
    const double w = table_->bounds().width();
    switch (row) {
      case 0: {
        auto field = std::make_shared<ui::TextField>(ui::Rect{15, 11, w - 30, 30});
        field->setPlaceholder("输入文字（支持中文输入法）");
        field->setBorderStyle(ui::TextBorderStyle::RoundedRect);
        field->setClearButtonMode(ui::TextFieldViewMode::WhileEditing);
        field->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
        field->addAction(ui::ControlEvent::EditingDidEndOnExit, [](ui::Control& f) { f.resignFirstResponder(); });
        c.addSubview(field);
        break;
      }
      case 1: {
        auto sw = std::make_shared<ui::Switch>(ui::Rect{15, 10, 51, 31});
        sw->setOn(true);
        sw->setOnTintColor(kAccent);
        auto slider = std::make_shared<ui::Slider>(ui::Rect{85, 10, w - 100, 31});
        slider->setValue(0.4);
        slider->setMinimumTrackTintColor(kAccent);
        c.addSubview(sw);
        c.addSubview(slider);
        break;
      }
      case 2: {
        auto seg = std::make_shared<ui::SegmentedControl>(std::vector<std::string>{"热门", "最新", "关注"});
        seg->setFrame({15, 11, 200, 29});
        seg->setSelectedSegmentIndex(0);
        seg->setTintColor(kAccent);
        auto pages = std::make_shared<ui::PageControl>(ui::Rect{225, 7, w - 240, 37});
        pages->setNumberOfPages(4);
        pages->setCurrentPage(1);
        pages->setPageIndicatorTintColor(ui::Color::white(0.8));
        pages->setCurrentPageIndicatorTintColor(kAccent);
        c.addSubview(seg);
        c.addSubview(pages);
        break;
      }
      case 4: {
        auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
        layout->setScrollDirection(ui::CollectionViewScrollDirection::Horizontal);
        // One line fits exactly: 60 plus insets of 10 above and below is the strip's 80. The 30
        // tiles run to 15 + 30 * 60 + 29 * 8 + 15 = 2062 points, so the strip scrolls sideways.
        layout->setItemSize({60, 60});
        layout->setMinimumLineSpacing(8);
        layout->setSectionInset({10, 15, 10, 15});
        auto tiles = std::make_shared<ui::CollectionView>(ui::Rect{0, 0, w, 80}, layout);
        tiles->setBackgroundColor(ui::Color::clearColor());
        tiles->registerCellClass<ui::CollectionViewCell>("tile");
        tiles->setDataSource(tiles_);
        tiles->setDelegate(tiles_);
        c.addSubview(tiles);
        break;
      }
      case 5: {
        auto text = std::make_shared<ui::TextView>(ui::Rect{15, 8, w - 30, 80});
        text->setPlaceholder("多行文字：说点什么吧…");
        text->setFont(ui::Font::systemFont(15));
        text->layer().setCornerRadius(5);
        text->layer().setBorderWidth(1);
        text->layer().setBorderColor(ui::Color::white(0.85));
        c.addSubview(text);
        break;
      }
      case 6: {
        auto picker = std::make_shared<ui::PickerView>(ui::Rect{0, 0, w, 150});
        picker->setDataSource(counts_);
        picker->setDelegate(counts_);
        // Starts at the third entry, "30 个".
        picker->selectRow(2, 0, false);
        c.addSubview(picker);
        break;
      }
      case 7: {
        for (int i = 0; i < 8; ++i) {
          // The product with w is a double, so no fraction is lost: at 375 points each stripe is
          // 46.875 wide and the last ends at the edge.
          auto stripe = std::make_shared<ui::View>(ui::Rect{i * w / 8, 0, w / 8, 90});
          stripe->setBackgroundColor(i % 2 ? kAccent : swatch(i));
          c.addSubview(stripe);
        }
        auto blur = std::make_shared<ui::VisualEffectView>(ui::BlurEffectStyle::Light, ui::Rect{40, 15, w - 80, 60});
        blur->layer().setCornerRadius(10);
        auto label = std::make_shared<ui::Label>(ui::Rect{0, 0, w - 80, 60});
        label->setText("毛玻璃 Blur");
        label->setTextAlignment(ui::TextAlignment::Center);
        blur->contentView().addSubview(label);
        c.addSubview(blur);
        break;
      }
      // Row 3 lands here, the one control row without a case of its own.
      default: {
        auto follow = std::make_shared<ui::Button>(ui::Rect{15, 11, 100, 30});
        follow->setTitle("关注");
        follow->setTitle("已关注", ui::ControlStates::Selected);
        follow->setTitleColor(ui::Color::whiteColor());
        follow->setBackgroundColor(kAccent);
        follow->layer().setCornerRadius(4);
        // Switching the selected state is enough to change the text, because the button holds a
        // title for each state.
        follow->addAction(ui::ControlEvent::TouchUpInside, [](ui::Control& b) { b.setSelected(!b.isSelected()); });
        auto top = std::make_shared<ui::Button>(ui::Rect{130, 11, 100, 30});
        top->setTitle("回到顶部");
        top->setTitleColor(kAccent);
        top->layer().setBorderWidth(1);
        top->layer().setBorderColor(kAccent);
        top->layer().setCornerRadius(4);
        // The button sits inside the table, so a strong capture would make the table keep itself
        // alive.
        std::weak_ptr<ui::TableView> table = table_;
        top->addAction(ui::ControlEvent::TouchUpInside, [table](ui::Control&) {
          if (auto t = table.lock()) t->scrollToTop();
        });
        c.addSubview(follow);
        c.addSubview(top);
        break;
      }
    }
    return cell;
  }

  std::shared_ptr<ui::TableView> table_;
  std::shared_ptr<TileSource> tiles_ = std::make_shared<TileSource>();
  std::shared_ptr<CountSource> counts_ = std::make_shared<CountSource>();
  long rows_ = 12;
};

}  // namespace

// The class is local to this file, so callers get it as a plain view controller; the shared
// pointer is needed because viewDidLoad hands out shared references to itself.
std::shared_ptr<ui::ViewController> makeGalleryController() { return std::make_shared<GalleryController>(); }
