#include "broadcast/KWLBroadcastGalleryScreens.h"

#include "app/core/KWLUtility.h"
#include "broadcast/KWLBroadcastSelectViewController.h"
#include "broadcast/KWLStartBroadcastToolbarView.h"
#include "gifts/KWLGiftDanmakuController.h"
#include "models/app/KWLUser.h"
#include "models/base/KWLBaseModel.h"
#include "models/gifts/KWLGift.h"
#include "models/gifts/KWLGiftComboTask.h"
#include "platform/foundation/Json.h"
#include "platform/ui/Button.h"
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
    auto bar = KWLStartBroadcastToolbarView::make({0, b.size.height - 200, b.size.width, 140});
    std::weak_ptr<ui::Label> weak = report;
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

// The room's gift lines on a dark stage: each tap on the button sends a gift of three
// combo steps from the next of two senders; a tap on a card's sender names them above.
class GiftLinesStage : public ui::ViewController {
 public:
  void viewDidLoad() override {
    ui::ViewController::viewDidLoad();
    const ui::Rect b = view()->bounds();
    view()->setBackgroundColor(ui::Color::rgb255(40, 52, 66));
    auto report = std::make_shared<ui::Label>(ui::Rect{20, 150, b.size.width - 40, 24});
    report->setTextColor(ui::Color::whiteColor());
    report->setTextAlignment(ui::TextAlignment::Center);
    view()->addSubview(report);
    auto send = std::make_shared<ui::Button>(ui::Rect{(b.size.width - 160) / 2, 100, 160, 36});
    send->setTitle("送一个礼物");
    send->setBackgroundColor(ui::Color::rgb255(255, 83, 83));
    send->layer().setCornerRadius(18);
    view()->addSubview(send);
    lines_ = std::make_shared<KWLGiftDanmakuController>();
    addChildViewController(lines_);
    lines_->view()->setFrame({0, b.size.height - 260, 300, 142});
    view()->addSubview(lines_->view());
    std::weak_ptr<ui::Label> weakReport = report;
    lines_->setUserTouched([weakReport](const std::shared_ptr<KWLUser>& sender) {
      if (auto r = weakReport.lock()) r->setText("点了 " + sender->userName().value_or(""));
    });
    std::weak_ptr<GiftLinesStage> weak = weakAs<GiftLinesStage>();
    send->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
      if (auto self = weak.lock()) self->sendGift();
    });
  }

 private:
  void sendGift() {
    static const char* const names[] = {"Mira", "Tomas"};
    const int who = sent_++ % 2;
    auto sender = std::make_shared<KWLUser>();
    sender->setUserID(who + 1);
    sender->setUserName(names[who]);
    auto gift = KWLBaseModel::objectWithKeyValues<KWLGift>(
        foundation::Value{{"id", 9}, {"type", "user"}, {"url", "gift_heart"}, {"full_description", "送了一颗心"}});
    lines_->addNewTask(std::make_shared<KWLGiftComboTask>(gift, sender, nullptr, 3, who == 0 ? "生日快乐" : ""));
  }
  std::shared_ptr<KWLGiftDanmakuController> lines_;
  int sent_ = 0;
};

}  // namespace

std::vector<KWLBroadcastGalleryScreen> kwl_broadcastGalleryScreens() {
  return {
      {"开播工具栏 (KWLStartBroadcastToolbarView)", [] { return std::make_shared<ToolbarStage>(); }},
      {"礼物横幅 (KWLGiftDanmakuController)", [] { return std::make_shared<GiftLinesStage>(); }},
      {"发布选择 (KWLBroadcastSelectViewController)",
       [] {
         auto chooser = std::make_shared<KWLBroadcastSelectViewController>();
         chooser->setPermissionCheck([](auto success, auto) { success(nullptr); });
         return chooser;
       }},
  };
}
