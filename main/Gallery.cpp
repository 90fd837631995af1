#include "main/Gallery.h"

#include <string>
#include <vector>

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/RefreshFooter.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

namespace {

const ui::Color kAccent = ui::Color::rgb255(236, 77, 73);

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
    auto title = std::make_shared<ui::Label>(ui::Rect{0, 20, b.width(), 44});
    title->setText("控件 Gallery");
    title->setTextAlignment(ui::TextAlignment::Center);
    title->setFont(ui::Font::systemFont(17, "Medium"));
    title->setTextColor(ui::Color::whiteColor());
    bar->addSubview(title);

    table_ = std::make_shared<ui::TableView>(ui::Rect{0, 64, b.width(), b.height() - 64}, ui::TableViewStyle::Grouped);
    table_->registerCell("row", [](const std::string& id) {
      return std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, id);
    });
    table_->setDataSource(sharedAs<GalleryController>());
    table_->setDelegate(sharedAs<GalleryController>());
    root->addSubview(table_);
    root->addSubview(bar);

    std::weak_ptr<GalleryController> weak = sharedAs<GalleryController>();
    auto header = std::make_shared<ui::RefreshHeader>();
    header->setRefreshingBlock([weak] {
      foundation::afterSeconds(1.0, [weak] {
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
  long numberOfSections(ui::TableView&) override { return 2; }
  long numberOfRows(ui::TableView&, long section) override { return section == 0 ? 4 : rows_; }
  std::optional<std::string> titleForHeader(ui::TableView&, long section) override {
    return section == 0 ? "控件" : "列表 (左滑显示按钮)";
  }
  std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, ui::IndexPath p) override {
    if (p.section == 0) return controlRow(p.row);
    auto cell = table.dequeueReusableCell("row", p);
    cell->textLabel().setText("主播昵称 " + std::to_string(p.row + 1) + " 号直播间");
    cell->detailTextLabel()->setText("今天晚上八点准时开播，欢迎大家来聊天互动！");
    cell->detailTextLabel()->setTextColor(ui::Color::grayColor());
    cell->imageView().setImage(ui::Image::withColor(ui::Color::rgb255(120 + int(p.row * 9 % 120), 140, 210), {36, 36}));
    if (cell->rightButtons().empty()) {
      cell->addRightButton("标为已读", ui::Color::rgb255(199, 199, 204), 90);
      cell->addRightButton("删除", kAccent, 70);
      cell->setSwipeDelegate(sharedAs<GalleryController>());
    }
    return cell;
  }
  std::optional<double> heightForRow(ui::TableView&, ui::IndexPath p) override { return p.section == 0 ? 52 : 60; }

  void didTriggerRightButton(ui::TableViewCell& cell, std::size_t index) override {
    auto p = table_->indexPathForCell(cell);
    cell.hideRightButtons(true);
    if (!p || index != 1 || rows_ == 0) return;
    --rows_;
    table_->deleteRows({*p});
  }

 private:
  std::shared_ptr<ui::TableViewCell> controlRow(long row) {
    auto cell = std::make_shared<ui::TableViewCell>();
    cell->setFrame({0, 0, table_->bounds().width(), 52});
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    ui::View& c = cell->contentView();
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
      default: {
        auto follow = std::make_shared<ui::Button>(ui::Rect{15, 11, 100, 30});
        follow->setTitle("关注");
        follow->setTitle("已关注", ui::ControlStates::Selected);
        follow->setTitleColor(ui::Color::whiteColor());
        follow->setBackgroundColor(kAccent);
        follow->layer().setCornerRadius(4);
        follow->addAction(ui::ControlEvent::TouchUpInside, [](ui::Control& b) { b.setSelected(!b.isSelected()); });
        auto top = std::make_shared<ui::Button>(ui::Rect{130, 11, 100, 30});
        top->setTitle("回到顶部");
        top->setTitleColor(kAccent);
        top->layer().setBorderWidth(1);
        top->layer().setBorderColor(kAccent);
        top->layer().setCornerRadius(4);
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
  long rows_ = 12;
};

}  // namespace

std::shared_ptr<ui::ViewController> makeGalleryController() { return std::make_shared<GalleryController>(); }
