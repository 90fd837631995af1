// The precious-gift screenshot: the switch and the photo permission decide, the saved file
// is a real picture of the window at the screen's pixel size, each save adds one amber
// confirmation, and a failed save adds none.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/core/KWLPreferences.h"
#include "broadcast/KWLBroadcastViewModel.h"
#include "broadcast/KWLPreciousGiftScreenshot.h"
#include "broadcast/overlay/KWLBroadcastContainerViewController.h"
#include "gifts/KWLGiftPreciousView.h"
#include "models/app/KWLUser.h"
#include "models/gifts/KWLGift.h"
#include "models/gifts/KWLGiftComboTask.h"
#include "models/room/KWLCommentModel.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/FakePermissionCenter.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"
#include "room/KWLCommentTableViewController.h"
#include "tests/app/AppUiTestSupport.h"

namespace kwltest {
namespace {

using services::PermissionKind;
using services::PermissionStatus;

// Drives the precious-gift screenshot through a fake photo permission, an album folder under the
// test's own data root and a comment list placed in the test window. A moment is a posted
// notification, or in one test a real gift on the overlay; what it did is read back from the files
// in the album and the lines in the comment list. The keeper must stay held in shot to go on
// reacting. The tests turn the switch on for themselves, since the set-up leaves it alone.
class PreciousGiftScreenshotTest : public AppUiTest {
 protected:
  void SetUp() override {
    AppUiTest::SetUp();
    permissions = std::make_shared<services::FakePermissionCenter>();
    services::PermissionCenter::setShared(permissions);
    album = std::make_shared<services::PhotoLibrary>(dataRoot().path() + "/album");
    services::PhotoLibrary::setShared(album);
    comments = std::make_shared<KWLCommentTableViewController>();
    // The list has to be in the window: once its view is taken out, a moment saves nothing.
    comments->view()->setFrame({0, 400, 300, 200});
    window->addSubview(comments->view());
    // Something to recognise on the picture: a red square at (20, 40), 50 points wide.
    marker = std::make_shared<ui::View>(ui::Rect{20, 40, 50, 50});
    // The square spans x 20 to 70 and y 40 to 90, so the pixel checks at point (45, 65) hit its
    // centre.
    marker->setBackgroundColor(ui::Color::rgb255(255, 0, 0));
    window->addSubview(marker);
    shot = KWLPreciousGiftScreenshot::observe(comments);
  }
  void TearDown() override {
    // The keeper goes first, so it no longer reacts when the shared album and permission center
    // are reset.
    shot.reset();
    services::PhotoLibrary::resetShared();
    services::PermissionCenter::resetShared();
    AppUiTest::TearDown();
  }
  void preciousMoment() {
    foundation::NotificationCenter::defaultCenter().post(KWLBegainAutoScreenShotsNotification);
    // Work queued on the main queue by the post is finished before a test looks at the results.
    drainMainQueue();
  }
  std::vector<std::string> confirmations() {
    drainMainQueue();
    std::vector<std::string> out;
    // A comment without a body still counts, as an empty string, so the size equals the number of
    // comments.
    for (const auto& c : comments->commentMutArray()) out.push_back(c->commentBody().value_or(""));
    return out;
  }
  // The same object is installed as the shared center, so a status set here takes effect for the
  // keeper as well.
  std::shared_ptr<services::FakePermissionCenter> permissions;
  std::shared_ptr<services::PhotoLibrary> album;
  std::shared_ptr<KWLCommentTableViewController> comments;
  std::shared_ptr<ui::View> marker;
  std::shared_ptr<KWLPreciousGiftScreenshot> shot;
};

TEST_F(PreciousGiftScreenshotTest, OnlyTheSwitchAndGrantedPhotoAccessTakeAPicture) {
  struct Row {
    bool switchOn;
    PermissionStatus photos;
    std::size_t pictures;
  };
  // The first row has only the switch off and the next three only the permission short of granted,
  // so each condition is shown to block on its own.
  const Row rows[] = {{false, PermissionStatus::Authorized, 0},
                      {true, PermissionStatus::NotDetermined, 0},
                      {true, PermissionStatus::Denied, 0},
                      {true, PermissionStatus::Restricted, 0},
                      {true, PermissionStatus::Authorized, 1}};
  for (const auto& row : rows) {
    // Switch and status in one number: a status of value 2 with the switch on traces as 21.
    SCOPED_TRACE(static_cast<int>(row.photos) * 10 + row.switchOn);
    foundation::UserDefaults::standard().setBool(KWLPreciousGiftAutoScreenShotsNotification, row.switchOn);
    permissions->setStatus(PermissionKind::Photos, row.photos);
    // The album is not emptied between rows, so pictures are counted as a difference. The same
    // number serves for the confirmations, as there is one per picture.
    const auto before = album->savedPictures().size();
    preciousMoment();
    EXPECT_EQ(album->savedPictures().size() - before, row.pictures);
    EXPECT_EQ(confirmations().size(), before + row.pictures);
  }
  EXPECT_EQ(permissions->calls.count("request_access"), 0u) << "never a prompt";

  // A room no longer on screen keeps nothing.
  comments->view()->removeFromSuperview();
  // The last row left the switch on and access granted, so only the removed view can stop this
  // picture.
  const auto before = album->savedPictures().size();
  preciousMoment();
  EXPECT_EQ(album->savedPictures().size(), before);
}

TEST_F(PreciousGiftScreenshotTest, TwoPreciousGiftsSaveTwoRealPicturesOfTheWindow) {
  foundation::UserDefaults::standard().setBool(KWLPreciousGiftAutoScreenShotsNotification, true);
  preciousMoment();
  preciousMoment();
  const auto pictures = album->savedPictures();
  ASSERT_EQ(pictures.size(), 2u);
  EXPECT_EQ(confirmations(), (std::vector<std::string>{"系统已帮您截图并保存在本地相册", "系统已帮您截图并保存在本地相册"}));
  const auto& line = comments->commentMutArray().back();
  EXPECT_EQ(line->commentType(), KWLCommentTypeSystem);
  EXPECT_EQ(line->extraText("color"), "#FFBC00");

  const auto bytes = foundation::readFile(pictures[0]);
  ASSERT_TRUE(bytes.ok());
  // A PNG file starts with one non-text byte, then these three letters.
  EXPECT_EQ(bytes->substr(1, 3), "PNG");
  const auto decoded = ui::Image::fromBytes(*bytes);
  ASSERT_TRUE(decoded.ok());
  const auto& picture = **decoded;
  // 375 by 667 points at two pixels per point, which is also why the points below are doubled.
  EXPECT_EQ(picture.pixelWidth(), 750);
  EXPECT_EQ(picture.pixelHeight(), 1334);
  // Point (45, 65) is pixel (90, 130). The shift drops the low alpha byte: 0xFF0000FF becomes
  // 0xFF0000.
  const auto red = picture.pixelAt(2 * 45, 2 * 65);
  EXPECT_EQ(red >> 8, 0xFF0000u) << std::hex << red;
  // Point (200, 65) is right of the square and above the comment list, so it shows the bare
  // window.
  const auto white = picture.pixelAt(2 * 200, 2 * 65);
  EXPECT_EQ(white >> 8, 0xFFFFFFu) << std::hex << white;
}

TEST_F(PreciousGiftScreenshotTest, AFailedSaveAddsNoComment) {
  foundation::UserDefaults::standard().setBool(KWLPreciousGiftAutoScreenShotsNotification, true);
  // The album folder cannot be made: a plain file is in its way.
  ASSERT_TRUE(foundation::writeFileAtomically(dataRoot().path() + "/blocked", "x").ok());
  // Swapped in after the keeper was made, so the test relies on the shared library being looked up
  // at the moment of saving.
  services::PhotoLibrary::setShared(std::make_shared<services::PhotoLibrary>(dataRoot().path() + "/blocked/album"));
  preciousMoment();
  EXPECT_TRUE(confirmations().empty());
}

TEST_F(PreciousGiftScreenshotTest, APreciousGiftOnTheOverlayIsKeptWhenItsHoldEnds) {
  foundation::UserDefaults::standard().setBool(KWLPreciousGiftAutoScreenShotsNotification, true);
  KWLPreferences::sharedInstance().setKWLDisableBroadcastVoteGuideKey(1);
  auto viewModel = std::make_shared<KWLBroadcastViewModel>();
  auto overlay = KWLBroadcastContainerViewController::initWithViewModel(viewModel);
  overlay->view()->setFrame(window->bounds());
  window->addSubview(overlay->view());
  auto onOverlay = KWLPreciousGiftScreenshot::observe(overlay->commentViewController());
  // The fixture's list is still in the window, so its keeper would answer the same moment and
  // could save a second picture.
  shot.reset();  // only the overlay's keeper from here

  auto sender = std::make_shared<KWLUser>();
  sender->setUserID(7);
  sender->setUserName(std::string("amy"));
  auto castle = KWLBaseModel::objectWithKeyValues<KWLGift>(
      foundation::Value{{"id", 5}, {"description", "城堡"}, {"full_description", "送了一座城堡"}, {"animation_code", "castle"}});
  // The test posts no notification itself: the gift enters by the view model, and the overlay has
  // to bring about the moment.
  viewModel->receiveGiftDanmakuSubject.sendNext(std::make_shared<KWLGiftComboTask>(castle, sender, nullptr, 1, ""));
  advanceSeconds(3.0);
  drainMainQueue();
  EXPECT_TRUE(album->savedPictures().empty()) << "not before the hold ends";
  // Now 3.6 seconds in all, so the hold must end after 3.0 and by 3.6.
  advanceSeconds(0.6);
  drainMainQueue();
  EXPECT_EQ(album->savedPictures().size(), 1u);
  std::vector<std::string> listed;
  for (const auto& c : overlay->commentViewController()->commentMutArray()) listed.push_back(c->commentBody().value_or(""));
  // Searched for rather than compared as a whole list, so other lines in the overlay's comments do
  // not matter.
  EXPECT_NE(std::find(listed.begin(), listed.end(), "系统已帮您截图并保存在本地相册"), listed.end());
}

TEST_F(PreciousGiftScreenshotTest, WindowsAboveTheMainOneAreOnThePictureToo) {
  foundation::UserDefaults::standard().setBool(KWLPreciousGiftAutoScreenShotsNotification, true);
  // A clear window above (as a banner's would be) with a blue square at (100, 300).
  auto upper = std::make_shared<ui::Window>();
  upper->setWindowLevel(ui::Window::kLevelAlert);
  // An opaque background here would cover the red square and the white checked below.
  upper->setBackgroundColor(ui::Color::clearColor());
  auto square = std::make_shared<ui::View>(ui::Rect{100, 300, 40, 40});
  square->setBackgroundColor(ui::Color::rgb255(0, 0, 255));
  upper->addSubview(square);
  upper->setHidden(false);
  preciousMoment();
  const auto pictures = album->savedPictures();
  ASSERT_EQ(pictures.size(), 1u);
  const auto decoded = ui::Image::fromBytes(*foundation::readFile(pictures[0]));
  ASSERT_TRUE(decoded.ok());
  const auto& picture = **decoded;
  EXPECT_EQ(picture.pixelAt(2 * 45, 2 * 65) >> 8, 0xFF0000u) << "the main window shows through";
  // The blue square spans x 100 to 140 and y 300 to 340; (120, 320) is its centre.
  EXPECT_EQ(picture.pixelAt(2 * 120, 2 * 320) >> 8, 0x0000FFu) << "the window above is drawn over it";
  // Outside both squares, so the main window's white must come through the clear window unchanged.
  EXPECT_EQ(picture.pixelAt(2 * 200, 2 * 65) >> 8, 0xFFFFFFu);
}

}  // namespace
}  // namespace kwltest
