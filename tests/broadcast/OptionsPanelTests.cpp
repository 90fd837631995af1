// The pre-broadcast options and their start panel without a recorder: share types by
// language and taps, the pop tip's one-second lock, the camera, GoPro, location and chat-group
// buttons, the start parameters with and without a location, and the photo question asked once.
#include <gtest/gtest.h>

#include "app/ui/KWLConfig.h"

#include "app/core/KWLShellHooks.h"
#include "app/core/KWLUtility.h"
#include "app/ui/KWLBaseNavigationController.h"
#include "broadcast/KWLBroadSelectGroupController.h"
#include "broadcast/KWLBroadcastOptionViewController.h"
#include "broadcast/KWLBroadcastOptionViewControllerDelegate.h"
#include "broadcast/KWLBroadcastViewModel.h"
#include "broadcast/KWLPreciousGiftScreenshot.h"
#include "broadcast/KWLStartBroadcastView.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/FakeLocationService.h"
#include "platform/services/FakePermissionCenter.h"
#include "platform/services/Geocoder.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "settings/KWLLocationManager.h"
#include "tests/room/RoomTestSupport.h"

namespace kwltest {
namespace {

// Drives the pre-broadcast options screen against faked permission, location and geocoding
// services, and reads the results from a delegate that only records. A test first sets fakes and
// stored defaults, then calls open(), which builds a new model, options controller and navigation
// holder around them. Taps go through the real button actions and drain the main queue, so their
// effects can be checked on the next line. What a start or a camera change sends out ends up in
// the delegate, which lives as long as the test. Time moves only where a test asks for it, which
// is how the pop tip's lock is crossed.
class RecordingOptionsDelegate : public KWLBroadcastOptionViewControllerDelegate {
 public:
  // Copies the parameters into the list, so a test can inspect an earlier start after later taps
  // have changed the panel.
  void broadcastOptionVC(KWLBroadcastOptionViewController&, const foundation::Value& parameters,
                         unsigned shareType) override {
    starts.push_back({parameters, shareType});
  }
  // Keeps the direction of each switch in order. An empty list therefore proves that a tap asked
  // for no camera change.
  void broadcastOptionVCSwitchCamera(KWLBroadcastOptionViewController&, bool front) override {
    cameraSwitches.push_back(front);
  }
  // One entry per start: the parameters first, the share type second. Nothing clears it, so a
  // second start in the same test is found at index 1.
  std::vector<std::pair<foundation::Value, unsigned>> starts;
  std::vector<bool> cameraSwitches;
};

// Fixture that puts fake services in place before any panel exists. It opens nothing itself: each
// test calls open() once its own permissions, defaults or routes are set, and may call it again
// for a fresh panel.
class OptionsPanelTest : public RoomTest {
 protected:
  void SetUp() override {
    RoomTest::SetUp();
    // The fakes are kept in members as well as installed as the shared instances, so a test can
    // change a status or read the recorded calls while the panel uses the same object.
    permissions = std::make_shared<services::FakePermissionCenter>();
    services::PermissionCenter::setShared(permissions);
    location = std::make_shared<services::FakeLocationService>();
    services::LocationService::setShared(location);
    // Marks the photo question as already asked. Without this its alert would come up on the first
    // open() and be the top alert in tests that look for another one. The photo tests remove the
    // key again.
    foundation::UserDefaults::standard().setBool(kIsNotFirstRecordBroadcastKey, true);
  }
  // The shared services are process-wide, so the fakes are taken out here; otherwise the next
  // fixture would inherit their statuses.
  void TearDown() override {
    services::PermissionCenter::resetShared();
    services::LocationService::resetShared();
    RoomTest::TearDown();
  }
  // The language is stored before the model and the controllers are made, so that the panel is
  // built with it. Calling this again replaces all three objects and the window's root, while the
  // recording delegate and the stored defaults stay as they were. The layout pass at the end gives
  // the views their frames.
  void open(const char* language) {
    foundation::UserDefaults::standard().setString(KWLLanguageSettingsKey, language);
    model = std::make_shared<KWLBroadcastViewModel>();
    options = std::make_shared<KWLBroadcastOptionViewController>(model);
    options->setDelegate(delegate);
    holder = std::make_shared<KWLBaseNavigationController>(options);
    window->setRootViewController(holder);
    window->layoutIfNeeded();
  }
  // Reaches the panel of the latest open(); there is nothing to dereference before the first one.
  KWLStartBroadcastView& panel() { return *options->startView(); }
  // Sends the action straight to the button without hit testing, so it also works for a button
  // that is covered. The drain runs whatever the action queued. It does not move the clock, so a
  // tip raised by the tap is still there afterwards.
  void tap(ui::Button& button) {
    button.sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    drainMainQueue();
  }
  // Gives animated layout a second of clock time, then runs what that queued. Frames are compared
  // only after this.
  void settle() {
    advanceSeconds(1);
    drainMainQueue();
  }
  // Lets the pop tip of the last option change go.
  void waitOutPopTip() {
    // Uses the panel's own constant, so the tests keep step if the tip's duration changes.
    advanceSeconds(KWLStartBroadcastView::kPopTipSeconds);
    drainMainQueue();
  }

  std::shared_ptr<services::FakePermissionCenter> permissions;
  std::shared_ptr<services::FakeLocationService> location;
  std::shared_ptr<RecordingOptionsDelegate> delegate = std::make_shared<RecordingOptionsDelegate>();
  std::shared_ptr<KWLBroadcastViewModel> model;
  // Held by the fixture because tests compare against it and read the share type, the location
  // switch and the chat groups from it directly.
  std::shared_ptr<KWLBroadcastOptionViewController> options;
  std::shared_ptr<KWLBaseNavigationController> holder;
};

// Walks each language through four states: as opened, second button on, second button off, first
// button on. In Chinese the share type goes 4, 2, 1, 4 and in English 5, 6, 1, 5. The 1 is the
// value with neither button selected: a tap on the selected button turns it off and does not bring
// the other one back.
TEST_F(OptionsPanelTest, ShareTypesFollowTheTappedButtonAndTheLanguage) {
  // One language with the caption of its first button and the share type expected after each step,
  // in the order the steps are run.
  struct Row {
    const char* language;
    const char* firstCaption;
    unsigned initial, secondOn, secondOff, firstOn;
  };
  for (const Row& row : {Row{"zh-Hans", "微信", 4, 2, 1, 4}, Row{"en", "Facebook", 5, 6, 1, 5}}) {
    open(row.language);
    EXPECT_EQ(panel().firstShareLabel().text(), row.firstCaption);
    EXPECT_TRUE(panel().firstShareButton().isSelected());
    EXPECT_EQ(options->shareType(), row.initial) << row.language;
    tap(panel().secondShareButton());
    EXPECT_EQ(options->shareType(), row.secondOn) << row.language;
    EXPECT_FALSE(panel().firstShareButton().isSelected()) << "the other share button turns off";
    // Needed between share taps: each one raises a tip, and a tap made while it shows would be
    // ignored, leaving the share type at its previous value.
    waitOutPopTip();
    tap(panel().secondShareButton());
    EXPECT_EQ(options->shareType(), row.secondOff) << row.language;
    waitOutPopTip();
    tap(panel().firstShareButton());
    EXPECT_EQ(options->shareType(), row.firstOn) << row.language;
    waitOutPopTip();
  }
}

// Three taps fall within the first tip's second: the camera tap that raises it, then a camera and
// a location tap that must change nothing. After the wait the same two buttons work again, and
// each raises its own tip.
TEST_F(OptionsPanelTest, PopTipLocksOptionTapsForOneSecondButNotStart) {
  open("zh-Hans");
  tap(panel().cameraButton());
  ASSERT_TRUE(panel().popTip());
  EXPECT_EQ(panel().popTip()->text(), "后置摄像头-已开启");
  // The panel opens with the front camera in use, so the first tap asks for front = false and the
  // tip names the back camera.
  EXPECT_EQ(delegate->cameraSwitches, std::vector<bool>{false}) << "the camera switches to the negation of front";
  tap(panel().cameraButton());
  tap(panel().locationButton());
  EXPECT_EQ(delegate->cameraSwitches.size(), 1u) << "taps while the tip shows do nothing";
  EXPECT_TRUE(panel().locationButton().isSelected());
  waitOutPopTip();
  EXPECT_FALSE(panel().popTip());
  tap(panel().cameraButton());
  EXPECT_EQ(panel().popTip()->text(), "前置摄像头-已开启") << "the camera tip always says on";
  waitOutPopTip();
  tap(panel().locationButton());
  EXPECT_EQ(panel().popTip()->text(), "地理位置-已关闭");
  EXPECT_FALSE(options->locationEnabled());
}

// Covers both meanings of the button. With no GoPro it only toggles the help button and the
// delegate hears nothing; with one enabled and live, a tap is a camera switch and the help stays
// hidden.
TEST_F(OptionsPanelTest, GoProButtonShowsHelpWithoutACameraAndSwitchesWithOne) {
  open("zh-Hans");
  tap(panel().goProButton());
  EXPECT_TRUE(panel().goProButton().isSelected());
  EXPECT_FALSE(panel().helpButton().isHidden());
  EXPECT_TRUE(delegate->cameraSwitches.empty());
  EXPECT_FALSE(panel().popTip()) << "no tip, so no lock";
  tap(panel().goProButton());
  EXPECT_TRUE(panel().helpButton().isHidden());

  // The model's observable values are set directly, and the already open panel follows them at
  // once, without a reopen or a tap.
  model->goProEnable.set(true);
  model->goProLiving.set(true);
  EXPECT_TRUE(panel().goProButton().isSelected()) << "the live GoPro shows selected";
  tap(panel().goProButton());
  EXPECT_TRUE(panel().helpButton().isHidden());
  EXPECT_EQ(delegate->cameraSwitches.size(), 1u);
}

// Asks for help twice: before the model has an address, when the hook must not be called, and
// after a broadcast reply has supplied one.
TEST_F(OptionsPanelTest, GoProHelpOpensTheServersAddressOnlyWhenThereIsOne) {
  std::vector<std::string> opened;
  KWLShellHooks::setSkipURL([&](const std::optional<std::string>& url, std::shared_ptr<ui::ViewController> controller,
                                KWLURLSkipSource) {
    opened.push_back(url.value_or("(none)"));
    EXPECT_EQ(controller, options) << "opened over the options";
  });
  open("zh-Hans");
  // Calls the handler directly because the help button is still hidden at this point; the later
  // part goes through the button itself.
  options->bottomViewTopButtonClicked(KWLStartBroadcastView::GoProHelp, false);
  EXPECT_TRUE(opened.empty()) << "no address, no effect";

  signIn(42);
  // The address comes from gopro_readme_url in the reply to createBroadcast, so the model has none
  // until that request has been answered.
  api.route("/api/v4/createBroadcast", FakeReply::json(R"({"meta": {"code": 200}, "data": {"broadcast": {"id": 7},
    "credential": "kwl:s3cr3t", "push_url": "rtmp://127.0.0.1:1/live/7", "gopro_readme_url": "https://help.test/gopro"}})"));
  model->createBroadcast();
  // The reply arrives asynchronously. Tapping help before the address is in the model would repeat
  // the first case and open nothing.
  ASSERT_TRUE(pumpUntil([&] { return model->goProHelpURLString().has_value(); }));
  tap(panel().goProButton());  // no GoPro: the help button shows
  ASSERT_FALSE(panel().helpButton().isHidden());
  tap(panel().helpButton());
  EXPECT_EQ(opened, std::vector<std::string>{"https://help.test/gopro"});
  KWLShellHooks::setSkipURL(nullptr);
}

// With access denied, a tap explains the situation and leaves the switch as it was: the button
// stays selected, the option stays on, and no tip claims a change.
TEST_F(OptionsPanelTest, LocationServicesOffExplainsAndKeepsTheSwitch) {
  permissions->setStatus(services::PermissionKind::Location, services::PermissionStatus::Denied);
  open("zh-Hans");
  tap(panel().locationButton());
  auto alert = ui::Application::shared().topAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->message(), "点击【去设置】，找到【位置】，打开权限即可");
  EXPECT_TRUE(alert->tapButtonWithTitle("我知道了"));
  EXPECT_TRUE(panel().locationButton().isSelected());
  EXPECT_TRUE(options->locationEnabled());
  EXPECT_FALSE(panel().popTip());
}

// Starts twice from one panel, with the location on and then off. When on, every place key is sent
// and missing details are null; when off, the place keys are left out altogether and only
// has_location = false remains.
TEST_F(OptionsPanelTest, StartParametersCarryTheLocationOnlyWhenSwitchedOn) {
  location->setLocationServicesEnabled(true);
  // Stores a record with coordinates only, in the encoded form the app keeps. This is what makes
  // the city null in the first start.
  foundation::UserDefaults::standard().set(KWLCurrentLocationKey, KWLLocation{31.25, 121.5}.encodeWithCoder());
  open("zh-Hans");
  // Set before the start tap here and in the geocoding test; the end-to-end test waits for the
  // same value before it taps start.
  model->steamingState.set(4);
  panel().textField().setText("  周末直播  ");
  tap(panel().startButton());
  ASSERT_EQ(delegate->starts.size(), 1u);
  const foundation::Value& on = delegate->starts[0].first;
  EXPECT_EQ(on["title"], "  周末直播  ") << "sent as typed";
  EXPECT_EQ(on["has_location"], true);
  EXPECT_EQ(on["location_latitude"], 31.25);
  EXPECT_EQ(on["location_longitude"], 121.5);
  ASSERT_TRUE(on.contains("location_city"));
  EXPECT_TRUE(on["location_city"].is_null()) << "a field the record lacks goes as null";
  // The share type travels beside the parameters, not in them. 4 is the untouched Chinese default,
  // as in the share type test.
  EXPECT_EQ(delegate->starts[0].second, 4u);

  // Reports the first start as failed, so the same panel can be used for another attempt.
  options->startDidFail();
  tap(panel().locationButton());
  // No wait for the tip here: switching the location off raises one, and the start tap right
  // behind it must still reach the delegate.
  tap(panel().startButton());
  ASSERT_EQ(delegate->starts.size(), 2u);
  const foundation::Value& off = delegate->starts[1].first;
  EXPECT_EQ(off["has_location"], false);
  for (const char* key : {"location_latitude", "location_longitude", "location_city", "location_country_iso_code"}) {
    EXPECT_FALSE(off.contains(key)) << key;
  }
}

// Compares the layout before, during and after editing. The text field moves from 190 up to 120
// and back, and the start button must return to exactly the frame it had.
TEST_F(OptionsPanelTest, KeyboardLiftsTheBottomBarAndEmptiesThePlaceholder) {
  open("zh-Hans");
  // A copy, not a reference, so it still holds the resting frame after the keyboard has moved the
  // button.
  const ui::Rect start = panel().startButton().frame();
  ASSERT_TRUE(panel().textField().becomeFirstResponder());
  settle();
  EXPECT_LT(panel().startButton().frame().origin.y, start.origin.y - 100) << "the start button rides on the keyboard";
  EXPECT_EQ(panel().textField().frame().origin.y, 120);
  EXPECT_EQ(panel().textField().placeholder(), "");
  // A tap on the panel's background ends editing.
  tap(panel().backgroundButton());
  settle();
  EXPECT_FALSE(panel().textField().isFirstResponder());
  EXPECT_EQ(panel().startButton().frame(), start);
  EXPECT_EQ(panel().textField().frame().origin.y, 190);
  EXPECT_EQ(panel().textField().placeholder(), "你要直播什么？");
  // The placeholder is emptied during editing and put back afterwards. Restoring only its text
  // would lose the styling, so the font and the 0.6 alpha are checked on the restored one.
  const auto look = panel().textField().attributedPlaceholder();
  ASSERT_TRUE(look);
  const auto runs = look->runs();
  ASSERT_FALSE(runs.empty());
  const auto& attributes = runs.front().attributes;
  ASSERT_TRUE(attributes.font && attributes.foregroundColor);
  EXPECT_EQ(*attributes.font, KWLConfig::baseLightFontWithSize(20));
  EXPECT_DOUBLE_EQ(attributes.foregroundColor->alpha, 0.6);
}

// Opens the chooser and leaves it without picking anything. The top of the navigation stack must
// be the chooser, and after going back only the options remain, with an empty group list.
TEST_F(OptionsPanelTest, ChatGroupsButtonPushesTheChooserWhoseAnswerReplacesTheGroups) {
  open("zh-Hans");
  options->bottomViewTopButtonClicked(KWLStartBroadcastView::ChatGroups, false);
  // Lets the push finish before the stack is examined; the same pause follows the way back.
  advanceSeconds(1);
  drainMainQueue();
  auto chooser = std::dynamic_pointer_cast<KWLBroadSelectGroupController>(holder->viewControllers().back());
  ASSERT_TRUE(chooser);
  EXPECT_FALSE(holder->isNavigationBarHidden()) << "the chooser shows its bar";
  chooser->backAction();
  advanceSeconds(1);
  drainMainQueue();
  EXPECT_EQ(holder->viewControllers().size(), 1u);
  EXPECT_TRUE(options->chatGroupArray().empty());
}

// Removes the key the fixture set, so the first open() counts as the first ever. The second builds
// new objects, so only the stored key can keep the question away.
TEST_F(OptionsPanelTest, PhotoQuestionIsAskedOnTheFirstOpeningOnly) {
  auto& defaults = foundation::UserDefaults::standard();
  defaults.remove(kIsNotFirstRecordBroadcastKey);
  open("zh-Hans");
  auto alert = ui::Application::shared().topAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), "塔沃罗需要访问你的照片");
  EXPECT_EQ(alert->message(), "收到大型礼物时，将自动为您截图");
  // Checked before any button is tapped: the question counts as asked once it is shown, not once
  // it is answered.
  EXPECT_TRUE(defaults.boolean(kIsNotFirstRecordBroadcastKey));
  EXPECT_TRUE(alert->tapButtonWithTitle("好的"));
  EXPECT_TRUE(defaults.boolean(KWLPreciousGiftAutoScreenShotsNotification));
  drainMainQueue();

  open("zh-Hans");
  EXPECT_FALSE(ui::Application::shared().topAlert()) << "asked once, whatever the answer";
}

// "好的" lets the screenshots go to the photo library: granted access is enough; an
// undecided one is asked for; a denied or restricted one gets the alert that says how to
// allow it, whose "去设置" opens the app's page of the system settings.
TEST_F(OptionsPanelTest, PhotoQuestionOkChecksThePhotoLibraryAccess) {
  // One access status with what must follow the OK: whether the system is asked for access and
  // whether the explaining alert appears. No row has both.
  struct Row {
    const char* why;
    services::PermissionStatus status;
    bool asked;
    bool explained;
  };
  const Row rows[] = {
      {"granted", services::PermissionStatus::Authorized, false, false},
      {"never asked", services::PermissionStatus::NotDetermined, true, false},
      {"denied", services::PermissionStatus::Denied, false, true},
      {"restricted", services::PermissionStatus::Restricted, false, true},
  };
  auto& defaults = foundation::UserDefaults::standard();
  // Declares the settings scheme openable, so that the settings button can lead to a recorded URL.
  ui::Application::shared().setOpenableSchemes({"app-settings"});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    // Each row needs a first opening of its own and an empty call log; otherwise the question
    // would not appear, or an earlier row's request would be counted.
    defaults.remove(kIsNotFirstRecordBroadcastKey);
    permissions->setStatus(services::PermissionKind::Photos, row.status);
    permissions->calls.clear();
    // The list of opened URLs grows across rows, so each row measures from its own starting size.
    const std::size_t opened = ui::Application::shared().openedURLs().size();
    open("zh-Hans");
    auto question = ui::Application::shared().topAlert();
    ASSERT_TRUE(question);
    ASSERT_TRUE(question->tapButtonWithTitle("好的"));
    drainMainQueue();
    // The automatic screenshot setting is on after the OK in every row, even where the library
    // access is denied or restricted.
    EXPECT_TRUE(defaults.boolean(KWLPreciousGiftAutoScreenShotsNotification));
    EXPECT_EQ(permissions->calls.count("request_access"), row.asked ? 1u : 0u);
    auto tip = ui::Application::shared().topAlert();
    // Fatal on a mismatch, because the lines below dereference the alert. Rows without an
    // explanation end at the next line.
    ASSERT_EQ(tip != nullptr, row.explained);
    if (!tip) continue;
    EXPECT_EQ(tip->title(), "如何启用或关闭照片");
    EXPECT_EQ(tip->message(), "点击【去设置】，找到【照片】开启或关闭即可");
    ASSERT_TRUE(tip->tapButtonWithTitle("去设置"));
    drainMainQueue();
    ASSERT_EQ(ui::Application::shared().openedURLs().size(), opened + 1);
    EXPECT_EQ(ui::Application::shared().openedURLs().back(), "app-settings:");
  }
  // "取消" on the explanation opens nothing.
  defaults.remove(kIsNotFirstRecordBroadcastKey);
  permissions->setStatus(services::PermissionKind::Photos, services::PermissionStatus::Denied);
  const std::size_t opened = ui::Application::shared().openedURLs().size();
  open("zh-Hans");
  ASSERT_TRUE(ui::Application::shared().topAlert()->tapButtonWithTitle("好的"));
  drainMainQueue();
  ASSERT_TRUE(ui::Application::shared().topAlert()->tapButtonWithTitle("取消"));
  drainMainQueue();
  EXPECT_EQ(ui::Application::shared().openedURLs().size(), opened);
}

// A fix geocoded by the location service's geocoder: the start parameters name the place.
TEST_F(OptionsPanelTest, StartParametersNameTheGeocodedPlace) {
  // The placemark has a SubLocality but no city entry. That is the case under test: location_city
  // must then carry the district, 黄浦区, while the state and country keep their own keys.
  auto geocoder = std::make_shared<services::LocalGeocoder>();
  geocoder->setPlacemarks(std::vector<services::Placemark>{
      {{"Country", "中国"}, {"CountryCode", "CN"}, {"State", "上海市"}, {"SubLocality", "黄浦区"}}});
  services::Geocoder::setShared(geocoder);
  // A local guard, so the shared geocoder is reset even when an ASSERT leaves the test early.
  struct ResetGeocoder {
    ~ResetGeocoder() { services::Geocoder::resetShared(); }
  } reset;
  location->setLocationServicesEnabled(true);
  // Hands the fix to the manager as the location service would. The drain lets the queued work
  // finish before the panel is opened and started.
  KWLLocationManager::shareInstance().didUpdateLocation({31.23, 121.47});
  drainMainQueue();
  open("zh-Hans");
  model->steamingState.set(4);
  tap(panel().startButton());
  ASSERT_EQ(delegate->starts.size(), 1u);
  const foundation::Value& p = delegate->starts[0].first;
  EXPECT_EQ(p["location_country_iso_code"], "CN");
  EXPECT_EQ(p["location_country"], "中国");
  EXPECT_EQ(p["location_state"], "上海市");
  EXPECT_EQ(p["location_city"], "黄浦区") << "a place without a city is named by its district";
  EXPECT_EQ(p["location_latitude"], 31.23);
  EXPECT_EQ(p["location_longitude"], 121.47);
}

// The options are made while the live screen is being presented: the question still shows
// over that screen, not under it.
TEST_F(OptionsPanelTest, PhotoQuestionShowsOverThePresentedLiveScreen) {
  foundation::UserDefaults::standard().remove(kIsNotFirstRecordBroadcastKey);
  class LiveScreen : public ui::ViewController {
   public:
    explicit LiveScreen(std::shared_ptr<KWLBroadcastViewModel> m) : model_(std::move(m)) {}
    void viewDidLoad() override {
      ui::ViewController::viewDidLoad();
      // The local pointer may go out of scope here, since addChildViewController makes this screen
      // the parent that keeps the holder.
      auto holder = std::make_shared<KWLBaseNavigationController>(std::make_shared<KWLBroadcastOptionViewController>(model_));
      addChildViewController(holder);
      holder->view()->setFrame(view()->bounds());
      view()->addSubview(holder->view());
    }
    std::shared_ptr<KWLBroadcastViewModel> model_;
  };
  auto root = std::make_shared<ui::ViewController>();
  window->setRootViewController(root);
  window->layoutIfNeeded();
  // Presented without animation, so one drain and one layout pass are enough before the view order
  // is checked.
  root->presentViewController(std::make_shared<LiveScreen>(std::make_shared<KWLBroadcastViewModel>()), false);
  drainMainQueue();
  window->layoutIfNeeded();
  auto alert = ui::Application::shared().topAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), "塔沃罗需要访问你的照片");
  ASSERT_FALSE(window->subviews().empty());
  // The last subview is drawn on top. Being the top alert alone would not prove this, because the
  // presented screen's view could have been added to the window later.
  EXPECT_EQ(window->subviews().back().get(), alert.get()) << "the question is the frontmost view";
  // 187, 333 is about the centre of a 375 by 667 window. The null check comes first, so a miss
  // fails the test instead of crashing it.
  EXPECT_EQ(window->hitTest({187, 333}) != nullptr && window->hitTest({187, 333})->isDescendantOf(alert.get()), true)
      << "a tap in the middle reaches the question";
}

}  // namespace
}  // namespace kwltest
