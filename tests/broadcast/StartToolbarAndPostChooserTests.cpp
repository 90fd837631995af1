// The start toolbar and the post chooser, which nothing in the app opens: their layouts at
// both screen sizes, the toolbar's tags, one-second lock, share exclusivity and refused
// switch to a group broadcast; the chooser's entry bounce, locked cancel, photo and live
// choices through the server's answer, the real-name paths and the avatar step.
#include <gtest/gtest.h>

#include "account/KWLRealNameAuthStepOneViewController.h"
#include "app/core/KWLUtility.h"
#include "broadcast/KWLBroadcastGalleryScreens.h"
#include "broadcast/KWLBroadcastSelectDelegate.h"
#include "broadcast/KWLBroadcastSelectViewController.h"
#include "broadcast/KWLStartBroadcastToolbarView.h"
#include "models/account/KWLAccAuthenticationModel.h"
#include "models/app/KWLUser.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/FakePermissionCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TopBarMessage.h"
#include "platform/ui/ViewController.h"
#include "settings/KWLAuthorizationView.h"
#include "tests/broadcast/BroadcastScreenshots.h"
#include "tests/room/RoomTestSupport.h"

namespace kwltest {
namespace {

class StartScreensTest : public RoomTest {
 protected:
  void SetUp() override {
    RoomTest::SetUp();
    permissions = std::make_shared<services::FakePermissionCenter>();
    services::PermissionCenter::setShared(permissions);
    foundation::UserDefaults::standard().setString(KWLLanguageSettingsKey, "zh-Hans");
  }
  void TearDown() override {
    ui::Screen::main().reset();
    services::PermissionCenter::resetShared();
    RoomTest::TearDown();
  }
  void settle(double seconds = 1.0) {
    advanceSeconds(seconds);
    drainMainQueue();
  }
  std::shared_ptr<services::FakePermissionCenter> permissions;
};

// ---- Start toolbar.

TEST_F(StartScreensTest, ToolbarLaysOutItsButtonsForEitherBroadcastType) {
  struct Row {
    double width;
  };
  for (const Row& row : {Row{375}, Row{320}}) {
    auto bar = KWLStartBroadcastToolbarView::make({0, 0, row.width, 140});
    bar->layoutIfNeeded();
    const double left = (row.width - 240) / 2;
    EXPECT_EQ(bar->startBtn().frame(), (ui::Rect{20, 80, row.width - 40, 45}));
    EXPECT_EQ(bar->changeCameraBtn().frame(), (ui::Rect{left, 0, 37.5, 29}));
    EXPECT_EQ(bar->secondShareBtn().frame(), (ui::Rect{left + 3 * 67.5, 0, 37.5, 29}));
    EXPECT_FALSE(bar->rightBtn().superview());

    bar->setBroadcastType(1);
    bar->layoutIfNeeded();
    EXPECT_FALSE(bar->firstShareBtn().superview()) << "no share targets for a group broadcast";
    const ui::Rect group = bar->rightBtn().frame();
    EXPECT_DOUBLE_EQ(group.maxX(), row.width - 10);
    EXPECT_EQ(group.size.height, 29);
    EXPECT_GT(group.size.width, 30);
    EXPECT_LE(group.size.width, 160);
    EXPECT_EQ(bar->rightBtn().currentTitle(), "请选择直播群组");
  }
}

TEST_F(StartScreensTest, ToolbarReportsTagsLocksForASecondAndKeepsOneShareOn) {
  auto bar = KWLStartBroadcastToolbarView::make({0, 0, 375, 140});
  std::vector<std::pair<int, bool>> reports;
  bar->toolbarButtonClicked([&](int tag, bool selected) { reports.emplace_back(tag, selected); });
  bar->layoutIfNeeded();
  bar->layoutIfNeeded();
  ASSERT_EQ(reports.size(), 1u) << "the first layout announces the first share button once";
  EXPECT_EQ(reports[0], std::make_pair(4, true));

  bar->secondShareBtn().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  EXPECT_EQ(reports.back(), std::make_pair(8, true));
  EXPECT_FALSE(bar->firstShareBtn().isSelected());
  ASSERT_TRUE(bar->popTip());
  EXPECT_EQ(bar->popTip()->text(), "微博分享-已开启");
  bar->changeCameraBtn().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  EXPECT_EQ(reports.size(), 2u) << "locked while the tip shows";
  settle();
  bar->startBtn().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  EXPECT_EQ(reports.back(), std::make_pair(32, true));
  EXPECT_FALSE(bar->popVisible()) << "start does not lock the bar";
  bar->changeCameraBtn().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  EXPECT_EQ(reports.back(), std::make_pair(1, true));
}

TEST_F(StartScreensTest, ToolbarRefusesAGroupBroadcastWithoutTheCamera) {
  auto bar = KWLStartBroadcastToolbarView::make({0, 0, 375, 140});
  std::vector<long> changes;
  bar->toolbarBroadcastTypeDidChanged([&](long index) { changes.push_back(index); });
  permissions->setStatus(services::PermissionKind::Camera, services::PermissionStatus::Denied);
  bar->segmentControl().setSelectedSegmentIndex(1);
  bar->checkAuthorizationBroadcastStatus(1);
  EXPECT_EQ(bar->segmentControl().selectedSegmentIndex(), 0);
  EXPECT_EQ(bar->broadcastType(), 0u);
  EXPECT_TRUE(changes.empty());
  EXPECT_TRUE(KWLAuthorizationView::isShowing());
  EXPECT_EQ(KWLAuthorizationView::shareInstance()->type(), 4);
  KWLAuthorizationView::hideAuthorizationViewCompletion(nullptr);
  settle();

  permissions->setStatus(services::PermissionKind::Camera, services::PermissionStatus::Authorized);
  bar->checkAuthorizationBroadcastStatus(1);
  EXPECT_EQ(bar->broadcastType(), 1u);
  EXPECT_EQ(changes, std::vector<long>{1});
  EXPECT_TRUE(bar->rightBtn().superview());
}

TEST_F(StartScreensTest, GalleryListsTheScreensNothingElseOpens) {
  const auto screens = kwl_broadcastGalleryScreens();
  ASSERT_EQ(screens.size(), 2u);
  for (const auto& entry : screens) {
    auto screen = entry.make();
    ASSERT_TRUE(screen) << entry.title;
    window->setRootViewController(screen);
    settle();
    const bool toolbar = entry.title.find("KWLStartBroadcastToolbarView") != std::string::npos;
    renderScreen(*window, toolbar ? "broadcast_start_toolbar" : "broadcast_post_chooser");
  }
}

// ---- Post chooser.

class RecordingSelectDelegate : public KWLBroadcastSelectDelegate {
 public:
  void showBroadcastSelectVCWithType(long type) override { types.push_back(type); }
  std::vector<long> types;
};

class PostChooserTest : public StartScreensTest {
 protected:
  void open(bool defaultAvatar = false) {
    auto user = std::make_shared<KWLUser>();
    user->setUserID(42);
    user->setIsDefaultAvatar(defaultAvatar);
    KWLUtility::setCurrentUser(user);
    root = std::make_shared<ui::ViewController>();
    window->setRootViewController(root);
    chooser = std::make_shared<KWLBroadcastSelectViewController>();
    chooser->setDelegate(delegate);
    chooser->setPermissionCheck([this](auto success, auto failure) {
      ++checks;
      if (answer) {
        success(answer);
      } else {
        failure();
      }
    });
    root->presentViewController(chooser, false);
    window->layoutIfNeeded();
  }
  void answerWith(const char* data) {
    answer = KWLBaseModel::objectWithKeyValues<KWLAccAuthenticationModel>(foundation::parseJson(data).value());
  }
  std::shared_ptr<ui::ViewController> root;
  std::shared_ptr<KWLBroadcastSelectViewController> chooser;
  std::shared_ptr<RecordingSelectDelegate> delegate = std::make_shared<RecordingSelectDelegate>();
  std::shared_ptr<KWLAccAuthenticationModel> answer;
  int checks = 0;
};

TEST_F(PostChooserTest, ColumnsRiseWithABounceAndCancelWaitsForThem) {
  for (const ui::Size size : {ui::Size{375, 667}, ui::Size{320, 480}}) {
    ui::Screen::main().setSize(size);
    window->setFrame({0, 0, size.width, size.height});
    open();
    const double W = size.width, H = size.height;
    EXPECT_EQ(chooser->photoContainer().bounds().size, (ui::Size{(W - 50) / 2, W}));
    EXPECT_EQ(chooser->photoContainer().frame().origin.x, 25);
    EXPECT_EQ(chooser->broadcastContainer().frame().origin.x, W / 2);
    EXPECT_EQ(chooser->photoBtn().frame(), (ui::Rect{25, 0, (W - 150) / 2, (W - 150) / 2}));
    EXPECT_EQ(chooser->cancelBtn().frame(), (ui::Rect{0, H - 53, W, 53}));
    EXPECT_EQ(chooser->photoLabel().text(), "限时照片");
    EXPECT_EQ(chooser->broadcastLabel().text(), "视频直播");
    EXPECT_FALSE(chooser->cancelBtn().isUserInteractionEnabled());
    settle(0.3);
    settle(0.2);
    settle(0.25);
    EXPECT_DOUBLE_EQ(chooser->photoContainer().transform().ty, -(H - 206) + 20) << "risen, then 30 down and 10 up";
    EXPECT_DOUBLE_EQ(chooser->broadcastContainer().frame().origin.y, 226) << "from below the screen to 206, then +30, -10";
    EXPECT_TRUE(chooser->cancelBtn().isUserInteractionEnabled()) << "after the live column's bounce";
    chooser->cancelBtn().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    settle();
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_TRUE(delegate->types.empty());
  }
}

TEST_F(PostChooserTest, LiveFollowsTheServersRealNameAnswer) {
  struct Row {
    const char* data;
    bool live;
    const char* banner;
    bool alert;
  };
  const Row rows[] = {
      {R"({"certificate_enable": false})", true, nullptr, false},
      {R"({"certificate_enable": true, "certificate": {"status": "approved"}})", true, nullptr, false},
      {R"({"certificate_enable": true, "certificate": {"status": "waiting"}})", false, "您的实名认证正在审核，请耐心等待", false},
      {R"({"certificate_enable": true, "certificate": {"status": "failed"}})", false, nullptr, true},
      {nullptr, false, "请检查网络连接", false},
  };
  for (const Row& row : rows) {
    delegate->types.clear();
    answer.reset();
    if (row.data) answerWith(row.data);
    open();
    settle();
    chooser->broadcastBtnAction();
    settle();
    EXPECT_EQ(delegate->types, row.live ? std::vector<long>{1} : std::vector<long>{}) << (row.data ? row.data : "fails");
    if (row.banner) {
      auto banner = ui::TopBarMessage::current(*chooser->view());
      ASSERT_TRUE(banner) << row.banner;
      EXPECT_EQ(banner->text(), row.banner);
    }
    auto alert = ui::Application::shared().topAlert();
    EXPECT_EQ(alert != nullptr, row.alert) << (row.data ? row.data : "fails");
    if (alert) {
      EXPECT_EQ(alert->message(), "您需要进行实名认证才能开播");
      EXPECT_TRUE(alert->tapButtonWithTitle("去认证"));
      settle();
      auto* nav = dynamic_cast<ui::NavigationController*>(chooser->presentedViewController());
      ASSERT_TRUE(nav);
      auto step = std::dynamic_pointer_cast<KWLRealNameAuthStepOneViewController>(nav->viewControllers().front());
      ASSERT_TRUE(step);
      EXPECT_TRUE(step->isFromBroadcast());
      chooser->dismissViewController(false);
    }
    root->dismissViewController(false);
    settle(3);
  }
}

TEST_F(PostChooserTest, MissingDevicePermissionsShowThePanelWithoutAskingTheServer) {
  permissions->setStatus(services::PermissionKind::Microphone, services::PermissionStatus::Denied);
  open();
  chooser->broadcastBtnAction();
  EXPECT_EQ(checks, 0);
  EXPECT_TRUE(KWLAuthorizationView::isShowing());
  KWLAuthorizationView::hideAuthorizationViewCompletion(nullptr);
  settle();
}

TEST_F(PostChooserTest, PhotoChoiceAndTheAvatarStep) {
  open(true);
  settle();
  auto alert = ui::Application::shared().topAlert();
  ASSERT_TRUE(alert) << "a default avatar asks for one first";
  EXPECT_EQ(alert->message(), "发表内容前，请设置您的头像");
  EXPECT_TRUE(alert->tapButtonWithTitle("取消"));
  settle();
  EXPECT_FALSE(root->presentedViewController()) << "cancel closes the chooser";
  EXPECT_TRUE(delegate->types.empty());

  open(false);
  settle();
  chooser->uploadingAvatar();
  ASSERT_TRUE(chooser->remindLabel());
  EXPECT_EQ(chooser->remindLabel()->text(), "请稍后...");
  chooser->uploadAvatarSuccess(false);
  EXPECT_EQ(chooser->remindLabel()->text(), "上传失败");
  settle(2);
  settle();
  EXPECT_FALSE(root->presentedViewController()) << "a failed upload closes the chooser after 2 s";

  open(false);
  settle();
  chooser->photoBtnAction();
  settle();
  EXPECT_EQ(delegate->types, std::vector<long>{0});
}

}  // namespace
}  // namespace kwltest
