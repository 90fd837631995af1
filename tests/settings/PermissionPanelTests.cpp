// The permission panel: the check per panel type, the card and button states shown for
// each permission, the defaults keys that follow the panel, a grant through a button that
// completes the card (the panel hides and the location service starts), a refusal answered
// by the help alert, and closing by pulling the card down more than 64 points.
#include <gtest/gtest.h>

#include "platform/foundation/Json.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "settings/KWLAuthorizationView.h"
#include "settings/KWLLocationManager.h"
#include "tests/settings/ScreenshotSupport.h"
#include "tests/shell/ShellTestSupport.h"

using services::PermissionKind;
using services::PermissionStatus;

namespace kwltest {
namespace {

// The panel and the location manager are shared instances that outlive a test, so the fixture
// hides the one and resets the other before the base class tears down its own state.
class PermissionPanelTest : public ShellTest {
 protected:
  void TearDown() override {
    KWLAuthorizationView::hideAuthorizationViewCompletion(nullptr);
    settle();
    KWLLocationManager::shareInstance().resetForTesting();
    ShellTest::TearDown();
  }
  void set(PermissionKind kind, PermissionStatus status) { permissions->setStatus(kind, status); }
};

// Walks each permission mix through the static check, then shows the cards and reads the buttons
// back.
TEST_F(PermissionPanelTest, ChecksAndCardsFollowEachPermission) {
  struct Case {
    const char* name;
    // Rows are filled by position, so the order of these fields matters. Each missingN is the
    // expected answer of checkAuthorizationInfo(N), where true means that something is still to be
    // granted.
    PermissionStatus notifications, camera, microphone, location, contacts;
    bool missing1, missing2, missing3, missing4;
  };
  const auto yes = PermissionStatus::Authorized, no = PermissionStatus::Denied, never = PermissionStatus::NotDetermined;
  // Each row after the first withholds a single permission, so a wrong flag points at its cause.
  // Both Denied and NotDetermined count as missing. Without location, checks 3 and 4 report it but
  // check 1 does not, even though card 1 also carries a location button.
  const Case cases[] = {
      {"all granted", yes, yes, yes, yes, yes, false, false, false, false},
      {"no notifications", no, yes, yes, yes, yes, true, false, false, false},
      {"no contacts", yes, yes, yes, yes, never, false, true, false, false},
      {"no location", yes, yes, yes, no, yes, false, false, true, true},
      {"no camera", yes, never, yes, yes, yes, false, false, false, true},
      {"no microphone", yes, yes, no, yes, yes, false, false, false, true},
  };
  // All five permissions are set on every pass, because a refusal from the previous row would
  // otherwise carry over.
  for (const auto& c : cases) {
    set(PermissionKind::Notifications, c.notifications);
    set(PermissionKind::Camera, c.camera);
    set(PermissionKind::Microphone, c.microphone);
    set(PermissionKind::Location, c.location);
    set(PermissionKind::AddressBook, c.contacts);
    EXPECT_EQ(KWLAuthorizationView::checkAuthorizationInfo(1), c.missing1) << c.name;
    EXPECT_EQ(KWLAuthorizationView::checkAuthorizationInfo(2), c.missing2) << c.name;
    EXPECT_EQ(KWLAuthorizationView::checkAuthorizationInfo(3), c.missing3) << c.name;
    EXPECT_EQ(KWLAuthorizationView::checkAuthorizationInfo(4), c.missing4) << c.name;
    for (long type : {1L, 2L, 4L}) {
      KWLAuthorizationView::showAuthorizationViewWithType(type, nullptr);
      settle();
      auto panel = KWLAuthorizationView::shareInstance();
      // Card types and button kinds are separate numberings. Kinds 1 to 5 are notifications,
      // camera, microphone, location and contacts, so kind 4 is the location button while type 4
      // is the card holding kinds 2, 3 and 4.
      const std::vector<std::pair<unsigned long, PermissionStatus>> kinds =
          type == 1   ? std::vector<std::pair<unsigned long, PermissionStatus>>{{1, c.notifications}, {4, c.location}}
          : type == 2 ? std::vector<std::pair<unsigned long, PermissionStatus>>{{5, c.contacts}}
                      : std::vector<std::pair<unsigned long, PermissionStatus>>{{2, c.camera}, {3, c.microphone}, {4, c.location}};
      for (const auto& [kind, status] : kinds) {
        auto* button = panel->buttonOfKind(kind);
        ASSERT_TRUE(button) << c.name << " type " << type << " kind " << kind;
        const bool granted = status == yes;
        EXPECT_EQ(button->authorizationButton().isSelected(), granted) << c.name << " kind " << kind;
        // A granted button is selected and no longer takes taps, so a permission already given
        // cannot be requested again from the card.
        EXPECT_EQ(button->authorizationButton().isUserInteractionEnabled(), !granted) << c.name << " kind " << kind;
      }
      // The stored type follows the visible card and reads 0 again once it is hidden. No card
      // shown here has type 0, so that value stands for no panel.
      EXPECT_EQ(foundation::UserDefaults::standard().integer(KWLDidShowAuthorizationViewTypeKey), type);
      EXPECT_TRUE(foundation::UserDefaults::standard().boolean(KWLDidShowAuthorizationViewKey));
      // The name is wrapped in std::string because comparing two char pointers would compare
      // addresses, not text. The picture has to be taken before the hide below.
      if (std::string(c.name) == "no location" && type == 4) keepScreenshot(*window, "permission_panel_device");
      if (std::string(c.name) == "no notifications" && type == 1) keepScreenshot(*window, "permission_panel_notification");
      KWLAuthorizationView::hideAuthorizationViewCompletion(nullptr);
      settle();
      EXPECT_FALSE(KWLAuthorizationView::isShowing());
      EXPECT_EQ(foundation::UserDefaults::standard().integer(KWLDidShowAuthorizationViewTypeKey), 0);
    }
  }
}

// The camera is granted beforehand, which leaves two buttons to tap and lets the test see the card
// both incomplete and complete.
TEST_F(PermissionPanelTest, GrantingTheLastDevicePermissionHidesThePanelAndStartsLocation) {
  set(PermissionKind::Camera, PermissionStatus::Authorized);
  set(PermissionKind::Microphone, PermissionStatus::NotDetermined);
  set(PermissionKind::Location, PermissionStatus::NotDetermined);
  // This one answer serves both the location and the microphone request, so when-in-use has to
  // count as granted just as Authorized does.
  permissions->setRequestAnswer(PermissionStatus::AuthorizedWhenInUse);
  KWLAuthorizationView::showAuthorizationViewWithType(4, nullptr);
  settle();
  auto panel = KWLAuthorizationView::shareInstance();
  // Location first: granted, but the microphone is missing, so the panel stays.
  panel->buttonOfKind(4)->authorizationButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  ASSERT_TRUE(pumpUntil([&] { return panel->buttonOfKind(4)->authorizationButton().isSelected(); }));
  settle();
  EXPECT_TRUE(KWLAuthorizationView::isShowing());
  // Granting location is not enough to start the service while the card is incomplete.
  EXPECT_EQ(location->calls.count("start"), 0u);
  panel->buttonOfKind(3)->authorizationButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  // The grant arrives while the queue is pumped and the hide follows from it, so every round
  // settles before it looks again.
  ASSERT_TRUE(pumpUntil([&] {
    settle();
    return !KWLAuthorizationView::isShowing();
  }));

  // A refusal: the next tap explains how to turn it on.
  set(PermissionKind::Microphone, PermissionStatus::Denied);
  // The panel pointer taken earlier is used again after this second show, which relies on
  // shareInstance still handing out the same object.
  KWLAuthorizationView::showAuthorizationViewWithType(4, nullptr);
  settle();
  panel->buttonOfKind(3)->authorizationButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  // The alert is read without pumping: for a denied permission the tap itself must put it up.
  auto alert = ui::Application::shared().topAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), "如何启用麦克风");
  // The settings scheme has to be openable before the alert button is tapped, since the tap is
  // what opens the address.
  ui::Application::shared().setOpenableSchemes({"app-settings"});
  alert->tapButtonWithTitle("去设置");
  EXPECT_EQ(ui::Application::shared().openedURLs().back(), "app-settings:");
  EXPECT_TRUE(KWLAuthorizationView::isShowing());  // only the notifications' help hides the panel

  // Pulled down exactly 64 points it stays; further, it goes.
  auto* scroll = panel->animationScrollView();
  ASSERT_TRUE(scroll);
  // A negative offset means the content is pulled down. Setting it alone decides nothing; the
  // panel judges the distance when the drag ends. The limit is strict, so -64 stays and -65
  // closes.
  scroll->setContentOffset({0, -64});
  panel->scrollViewDidEndDragging(*scroll, false);
  settle();
  EXPECT_TRUE(KWLAuthorizationView::isShowing());
  scroll->setContentOffset({0, -65});
  panel->scrollViewDidEndDragging(*scroll, false);
  settle();
  EXPECT_FALSE(KWLAuthorizationView::isShowing());
}

}  // namespace
}  // namespace kwltest
