/*
 * Pairs each title with a factory, so a screen is built only when its entry is opened and each
 * opening gets a new one. The toolbar has no controller of its own and is wrapped in a local one;
 * the chooser is used directly, with its permission check replaced.
 */
#include "broadcast/KWLBroadcastGalleryScreens.h"

#include "app/core/KWLUtility.h"
#include "broadcast/KWLBroadcastSelectViewController.h"
#include "broadcast/KWLStartBroadcastToolbarView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

namespace {

// A dark stage with the toolbar at its bottom and a line naming the last reported tap.
class ToolbarStage : public ui::ViewController {
 public:
  void viewDidLoad() override {
    ui::ViewController::viewDidLoad();
    const ui::Rect b = view()->bounds();
    view()->setBackgroundColor(ui::Color::rgb255(30, 30, 34));
    auto report = std::make_shared<ui::Label>(ui::Rect{20, 100, b.size.width - 40, 24});
    report->setTextColor(ui::Color::whiteColor());
    report->setTextAlignment(ui::TextAlignment::Center);
    view()->addSubview(report);
    // Starts 200 above the bottom and is 140 high, which leaves 60 points free below it.
    auto bar = KWLStartBroadcastToolbarView::make({0, b.size.height - 200, b.size.width, 140});
    std::weak_ptr<ui::Label> weak = report;
    // The weak pointer keeps the toolbar from owning the label. Tag 2 switched on reads "tag 2
    // on".
    bar->toolbarButtonClicked([weak](int tag, bool selected) {
      if (auto r = weak.lock()) r->setText("tag " + std::to_string(tag) + (selected ? " on" : " off"));
    });
    bar->updateStartButtonTitle(KWLUtility::KWLLocalizedString("开始直播"), true);
    view()->addSubview(bar);
    bar_ = bar;
  }

 private:
  std::shared_ptr<KWLStartBroadcastToolbarView> bar_;
};

}  // namespace

std::vector<KWLBroadcastGalleryScreen> kwl_broadcastGalleryScreens() {
  return {
      {"开播工具栏 (KWLStartBroadcastToolbarView)", [] { return std::make_shared<ToolbarStage>(); }},
      {"发布选择 (KWLBroadcastSelectViewController)",
       [] {
         auto chooser = std::make_shared<KWLBroadcastSelectViewController>();
         // Calls the success callback at once, with null, and drops the other one.
         chooser->setPermissionCheck([](auto success, auto) { success(nullptr); });
         return chooser;
       }},
  };
}
