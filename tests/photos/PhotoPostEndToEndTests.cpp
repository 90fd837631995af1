// Photo posts against the real kwl-server: a user picks a picture from a pictures folder,
// crops it and publishes it with a description, and the server holds a JPEG of the cropped
// size; a second user sees the card, likes it and comments; the comments come page by page
// oldest first; the phone-bound gate. And the picker's other roads: the first-login avatar
// (uploaded, becoming the user's avatar) and a certificate photo handed to the caller.
#include <gtest/gtest.h>

#include <filesystem>

#include "account/KWLOptimizeUserViewController.h"
#include "account/KWLPhoneNumberLoginViewController.h"
#include "account/KWLUploadHeaderButton.h"
#include "account/KWLRealNameAuthenticationViewController.h"
#include "app/core/KWLConfigurationFile.h"
#include "app/core/KWLInfoPlistManager.h"
#include "app/core/KWLUtility.h"
#include "models/app/KWLMedia.h"
#include "models/app/KWLUser.h"
#include "models/base/KWLBaseModel.h"
#include "models/photos/KWLPhoto.h"
#include "network/KWLNetworkingManager+Photo.h"
#include "network/KWLNetworkingManager.h"
#include "photos/KWLHomePagePhotoCell.h"
#include "photos/KWLPhotoAlbumTableView.h"
#include "photos/KWLPhotoCollectionViewController.h"
#include "photos/KWLPhotoCommentInputBar.h"
#include "photos/KWLPhotoCameraViewController.h"
#include "photos/KWLPhotoCommentsViewController.h"
#include "photos/KWLPhotoEditView.h"
#include "photos/KWLPhotoLoader.h"
#include "photos/KWLPhotoPickerController.h"
#include "photos/KWLPhotoPublishViewController.h"
#include "photos/KWLPhotoTabBarController.h"
#include "photos/KWLPhotoUpload.h"
#include "profile/KWLProfileCardView.h"
#include "profile/card/KWLProfileCardUserView.h"
#include "app/ui/KWLPlaceholdTextView.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PictureFile.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/StatusBarNotice.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "shell/KWLAppDelegate.h"
#include "tests/photos/PhotoFixtures.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/KwlServerProcess.h"

#ifndef KWL_SERVER_BINARY
#define KWL_SERVER_BINARY ""
#endif

namespace kwltest {
namespace {

namespace fs = std::filesystem;
using foundation::Value;

// Each test gets its own server process, data folder, app configuration and pictures folder, all
// made in SetUp. The helpers share that state: signIn talks to the server through the app's own
// networking, openPicker reads the pictures folder, and storedPhotos looks straight into the
// server's files.
class PhotoPostEndToEndTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // The skip returns from SetUp here, so the test body does not run, but gtest still calls
    // TearDown. TearDown must therefore work with no server started, an empty pictures path and
    // backEnd still null.
    if (std::string(KWL_SERVER_BINARY).empty()) GTEST_SKIP() << "this build has no kwl-server";
    const std::string serverConfig = dataRoot().path() + "/server-config.json";
    // The server is given a fixed verification code, and signIn sends the same one at login.
    // Change the two together, or no test can sign in.
    ASSERT_TRUE(foundation::writeFileAtomically(serverConfig, R"({"sms_code": "246810"})").ok());
    serverFolder = dataRoot().path() + "/kwl-server";
    backEnd = std::make_unique<KwlServerProcess>(KWL_SERVER_BINARY, serverFolder,
                                                 std::vector<std::string>{"--config", serverConfig});
    // The server's stderr is added to the failure message, as it is to the later waits that hang
    // on the server, because a timed-out wait alone does not tell why the other process did not
    // answer.
    ASSERT_TRUE(backEnd->waitUntilListening()) << backEnd->stderrText();
    const std::string path = dataRoot().path() + "/e2e-config.json";
    // The app's configuration can only be written once backEnd exists, because the server's origin
    // is pasted into the JSON as the domestic production server.
    const std::string text = R"({"variants": {"com.qtx.qtx": {"APISecretKey": "ios:00000000000000000000000000000001"}},)"
                             R"("info_plist": {"CFBundleName": "kwl", "CFBundleShortVersionString": "2.3.4", "CFBundleVersion": "77"},)"
                             R"("servers": {"domestic": {"production": ")" + backEnd->origin() + R"("}}})";
    ASSERT_TRUE(foundation::writeFileAtomically(path, text).ok());
    // Order matters here: the file is written, then loaded, and only then is the info plist
    // manager reloaded, since the file has an info_plist section of its own.
    KWLConfigurationFile::shared().load(path);
    KWLInfoPlistManager::reloadForTesting();
    pictures = dataRoot().path() + "/Pictures";
    fs::create_directories(pictures + "/Holiday");
    // The three pictures differ in width (800, 300 and 640), and the tests use the width to tell
    // which one is on the screen. A new fixture picture should have a width of its own.
    ASSERT_TRUE(phototest::makeQuadrants(pictures + "/Holiday/beach.png", 800, 600));
    ASSERT_TRUE(phototest::makeQuadrants(pictures + "/older.png", 300, 400));
    ASSERT_TRUE(phototest::makeQuadrants(pictures + "/newest.png", 640, 480));
    // The pictures are written within moments of each other, so the older one is set back two
    // hours. Without this the newest-first order would rest on tiny differences between file
    // times.
    fs::last_write_time(pictures + "/older.png", fs::file_time_type::clock::now() - std::chrono::hours(2));
    KWLPhotoLoader::setPictureFolders(std::vector<std::string>{pictures});
  }
  void TearDown() override {
    // The folder list is set through a static call and outlives the fixture object, so it is put
    // back before the next test. The server is not stopped here: backEnd is a member and goes when
    // the fixture is destroyed, unless the test has already reset it.
    KWLPhotoLoader::setPictureFolders(std::nullopt);
    ShellTest::TearDown();
  }

  // Signs a phone user in on the server and keeps the session as the app would.
  std::shared_ptr<KWLUser> signIn(const std::string& lineNumber) {
    // The checks in this helper are EXPECT, not ASSERT, because a fatal gtest assertion may only
    // stand in a function that returns void. Callers that need the user check the returned pointer
    // themselves.
    bool sent = false;
    // Both requests have a failure handler that does nothing, so a refused request shows up as a
    // wait that runs out.
    KWLNetworkingManager::postRequestWithPath(
        "/api/v4/sendVerificationCode", Value{{"calling_code", "86"}, {"line_number", lineNumber}},
        [&](const Value&) { sent = true; }, [](const net::HttpError&) {});
    EXPECT_TRUE(pumpUntil([&] { return sent; })) << backEnd->stderrText();
    Value reply;
    KWLNetworkingManager::postRequestWithPath(
        "/api/v4/login", Value{{"calling_code", "86"}, {"line_number", lineNumber}, {"code", "246810"}},
        [&](const Value& r) { reply = r; }, [](const net::HttpError&) {});
    // The reply starts as null and becomes an object when the login is answered, so the value
    // itself serves as the flag for the wait.
    EXPECT_TRUE(pumpUntil([&] { return reply.is_object(); }));
    // The session is stored before the user is made current. Calling signIn again replaces both,
    // which is how a test moves from one user to another on the same server.
    storeSession(foundation::textAt(reply, "data.session_key").value_or(""));
    auto user = KWLBaseModel::objectWithKeyValues<KWLUser>(foundation::findPath(reply, "data.me"));
    KWLUtility::setCurrentUser(user);
    return user;
  }

  // Presents a picker of the type over a plain root screen and waits for its first photo.
  std::shared_ptr<KWLPhotoTabBarController> openPicker(const std::shared_ptr<KWLPhotoTabBarController>& picker) {
    auto root = std::make_shared<ui::ViewController>();
    // The root is a bare view controller, so whatever it presents later is the picker or something
    // opened after it. The tests read a null presentedViewController as "the picker has closed".
    window->setRootViewController(root);
    root->presentViewController(picker, false);
    settle();
    // This wait is a function of its own because it uses ASSERT, which needs a void return type. A
    // failure there leaves only waitForCrop, and openPicker still returns the picker.
    waitForCrop(*picker);
    return picker;
  }
  void waitForCrop(KWLPhotoTabBarController& picker) {
    // The first photo arrives some time after the picker is presented. Pressing the OK button or
    // calling capture before this point would find no photo to crop.
    ASSERT_TRUE(pumpUntil([&] { return picker.albumScreen()->editView().imageScrollView().originImage() != nullptr; }));
  }
  // Renders the window (not blank) and keeps the picture in KWL_SCREENSHOT_DIR when set.
  void snap(const std::string& name) {
    window->layoutIfNeeded();
    ui::Renderer renderer(2);
    renderer.render(*window);
    const std::string png = dataRoot().path() + "/" + name + ".png";
    ASSERT_TRUE(renderer.writePng(png).ok());
    // The file size is the only thing checked about the rendered picture. Pixels are not compared,
    // so a change of layout does not fail here.
    EXPECT_GT(fs::file_size(png), 2000u);
    if (const char* keep = std::getenv("KWL_SCREENSHOT_DIR")) {
      ASSERT_TRUE(renderer.writePng(std::string(keep) + "/" + name + ".png").ok());
    }
  }
  std::vector<fs::path> storedPhotos() const {
    std::vector<fs::path> files;
    std::error_code ec;
    // With the error code argument a folder that does not exist gives an empty list instead of an
    // exception, so the caller's count reports that nothing was stored. The order of the entries
    // is unspecified, which does not matter while the tests expect exactly one file.
    for (const auto& e : fs::directory_iterator(serverFolder + "/data/certificates/photos", ec)) files.push_back(e.path());
    return files;
  }

  std::string serverFolder, pictures;
  // Null when the test was skipped. The last test resets it early to take the server away while
  // the app is still running.
  std::unique_ptr<KwlServerProcess> backEnd;
};

// Follows one post through both sides: the author picks, crops and publishes, then a second user
// finds it in the feed, likes it and comments. Each stage uses what the one before left on the
// server, so the stages cannot be reordered.
TEST_F(PhotoPostEndToEndTest, APictureIsCroppedPublishedLikedAndCommented) {
  auto author = signIn("13912340001");
  ASSERT_TRUE(author);
  auto picker = openPicker(std::make_shared<KWLPhotoTabBarController>(KWLPhotoTabBarController::kTypePhotoPost));
  auto album = picker->albumScreen();
  EXPECT_EQ(album->okButton().currentTitle(), "继续");
  // The camera roll first (newest first), then the folder.
  ASSERT_EQ(album->albumArray().size(), 2u);
  EXPECT_EQ(album->albumArray()[0]->photoAlbumName, "相机胶卷");
  EXPECT_EQ(album->albumArray()[1]->photoAlbumName, "Holiday");
  // 640 is the width of newest.png, so the first picture of the camera roll is opened without a
  // tap.
  EXPECT_EQ(album->editView().imageScrollView().originImage()->pixelWidth(), 640);

  settle();
  auto gridShows = [&] {
    auto cells = album->photoCollectionView().collectionView().visibleCells();
    // The check for an empty list is needed because all_of is true for an empty range, and the
    // wait would end before the grid had a single cell.
    return !cells.empty() && std::all_of(cells.begin(), cells.end(), [](const auto& c) {
      return static_cast<KWLPhotoCollectionViewCell&>(*c).imageView().image() != nullptr;
    });
  };
  ASSERT_TRUE(pumpUntil(gridShows));
  snap("photo_album");
  // The folder's picture, chosen in the album list and the grid.
  album->titleButtonAction();
  settle();
  EXPECT_TRUE(picker->photoTabBar().isHidden());
  ASSERT_TRUE(pumpUntil([&] {
    // Row 1 is the Holiday album. A missing cell or a cover that has not arrived yet gives false,
    // so the wait goes on instead of failing.
    auto cell = std::dynamic_pointer_cast<KWLPhotoAlbumCell>(static_cast<ui::TableView&>(album->photoAlbumTableView()).cellForRow(ui::IndexPath{0, 1}));
    return cell && cell->albumImageView().image() != nullptr;
  }));
  snap("photo_album_list");
  album->loadPhotos(1);
  album->titleButtonAction();
  settle();
  // Waiting for any picture would end at once, because newest.png is already in the editor. Only
  // the width of 800 shows that beach.png has replaced it.
  ASSERT_TRUE(pumpUntil([&] { auto shown = album->editView().imageScrollView().originImage();
    return shown && shown->pixelWidth() == 800; }));
  settle();
  snap("photo_crop");
  // The crop is taken here, before the button is pressed, with the same zoom and offset the button
  // will use. Its size is what the file on the server is compared with further down.
  auto crop = album->editView().capture();
  ASSERT_TRUE(crop);
  album->okButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  ASSERT_TRUE(pumpUntil([&] { return !album->isCropping(); }));  // the crop is cut off the main thread
  settle();
  auto* nav = dynamic_cast<ui::NavigationController*>(picker->selectedViewController());
  ASSERT_TRUE(nav);
  auto publish = std::dynamic_pointer_cast<KWLPhotoPublishViewController>(nav->viewControllers().back());
  ASSERT_TRUE(publish);
  EXPECT_TRUE(picker->photoTabBar().isHidden());
  publish->textView().setText("海边的下午");
  snap("photo_publish");

  std::shared_ptr<KWLPhoto> published;
  // The observer is added before the publish button is pressed, so the notification cannot be
  // missed. The note carries an untyped pointer, and the handler makes a copy of the photo to keep
  // for the checks after it returns.
  auto observer = foundation::NotificationCenter::defaultCenter().addObserver(
      KWLPhotoUploadSuccessNotification, [&](const foundation::Notification& note) {
        if (note.object) published = std::make_shared<KWLPhoto>(*static_cast<const KWLPhoto*>(note.object));
      });
  publish->publishButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  settle();
  // This stands before the wait for the success notification on purpose: the picker has to be gone
  // without waiting for the upload to be reported.
  EXPECT_FALSE(window->rootViewController()->presentedViewController());  // closed at once
  ASSERT_TRUE(pumpUntil([&] { return published != nullptr; })) << backEnd->stderrText();
  EXPECT_EQ(ui::StatusBarNotice::shared().text(), "上传成功");
  EXPECT_EQ(ui::StatusBarNotice::shared().progress(), 1.0);
  EXPECT_EQ(published->photoDescription(), "海边的下午");
  ASSERT_TRUE(published->thumbnailURL());
  EXPECT_NE(published->thumbnailURL()->find("?imageView2/1/w/186/h/330/format/jpg"), std::string::npos);

  // The server holds a JPEG of the cropped size.
  const auto files = storedPhotos();
  ASSERT_EQ(files.size(), 1u);
  auto stored = ui::loadPictureFile(files[0].string());
  ASSERT_TRUE(stored.ok());
  // Only the dimensions are compared. JPEG is lossy, so the stored pixels need not equal those of
  // the crop.
  EXPECT_EQ(stored.value()->pixelWidth(), crop->pixelWidth());
  EXPECT_EQ(stored.value()->pixelHeight(), crop->pixelHeight());

  // A second user sees the card in the feed, likes it twice and comments.
  auto viewer = signIn("13912340002");
  std::vector<std::shared_ptr<KWLPhoto>> feed;
  KWLNetworkingManagerPhoto::fetchPopularPhotosWithNextURLPath(std::nullopt).subscribe([&](const KWLPhotoPage& page) {
    feed = std::get<1>(page);
  });
  ASSERT_TRUE(pumpUntil([&] { return !feed.empty(); }));
  auto card = std::make_shared<KWLHomePagePhotoCellViewModel>(feed[0]);
  EXPECT_EQ(card->attributedPhotoTitle.text(), author->userName().value_or("") + " 海边的下午");
  auto cell = std::make_shared<KWLHomePagePhotoCell>();
  cell->setViewModel(card);
  // Two hearts from two points count as two likes, and the count on the photo and the label are
  // checked with no wait in between, so they must change before the server answers.
  cell->addHeartFromPoint({20, 20});
  cell->addHeartFromPoint({40, 40});
  EXPECT_EQ(feed[0]->likes(), 2);
  EXPECT_NE(cell->likeLabel().attributedText().text().find("2次赞"), std::string::npos);
  {
    auto host = std::make_shared<ui::ViewController>();
    window->setRootViewController(host);
    cell->setFrame({0, 0, 375, KWLHomePagePhotoCell::cellHeightWithViewModel(*card)});
    host->view()->setBackgroundColor(ui::Color::whiteColor());
    host->view()->addSubview(cell);
    // The cover has to be more than present: a placeholder, marked as such or known by its name,
    // would also be an image, and the screenshot would then show no photo.
    ASSERT_TRUE(pumpUntil([&] { return cell->coverImageView().image() && !cell->coverImageView().image()->isPlaceholder() &&
                                       cell->coverImageView().image()->name() != "photo_cell_cover_placeholder"; }));
    settle();
    snap("photo_card");
  }

  auto comments = KWLPhotoCommentsViewModel::initWithPhoto(feed[0]);
  auto screen = std::make_shared<KWLPhotoCommentsViewController>(comments);
  window->setRootViewController(std::make_shared<ui::NavigationController>(screen));
  settle();
  ASSERT_TRUE(pumpUntil([&] { return comments->numberOfRows() == 1; }));  // the author's row
  EXPECT_EQ(comments->cellViewModelAtIndexPath({0, 0})->commentContent, "海边的下午");
  screen->inputBar().textField().becomeFirstResponder();
  settle();
  // Sending is tried first with the bar active and later with it idle, so both states must refuse
  // a second press while the first comment is still being posted.
  ASSERT_TRUE(screen->inputBar().active());
  screen->inputBar().textField().setText("好美");
  screen->inputBar().sendTextAction();
  screen->inputBar().sendTextAction();  // a second press while sending posts nothing more
  // The keyboard hides while the post runs (a drag of the list does that): the bar goes
  // idle with the text still in it, and a press then must not post the comment again.
  window->endEditing(true);
  settle();
  EXPECT_FALSE(screen->inputBar().active());
  EXPECT_TRUE(screen->isPostingComment());
  screen->inputBar().sendTextAction();
  // Two rows are the author's row and one comment. Three presses were made in all, so a press that
  // slipped through would show as a third row or as a comment count above 1.
  ASSERT_TRUE(pumpUntil([&] { return comments->numberOfRows() == 2; }));
  settle();
  snap("photo_comments");
  EXPECT_EQ(comments->cellViewModelAtIndexPath({0, 1})->commentContent, "好美");
  EXPECT_EQ(screen->inputBar().textField().text(), "");
  EXPECT_EQ(feed[0]->comments(), 1);

  std::shared_ptr<KWLPhoto> seen;
  // The photo is fetched again by its ID, so the counts below are the server's own and not the
  // ones kept locally in feed[0].
  KWLNetworkingManagerPhoto::openPhotoByID(*feed[0]->photoID()).subscribe([&](const std::shared_ptr<KWLPhoto>& p) { seen = p; });
  ASSERT_TRUE(pumpUntil([&] { return seen != nullptr; }));
  EXPECT_EQ(seen->likes(), 2);
  EXPECT_EQ(seen->comments(), 1);
}

TEST_F(PhotoPostEndToEndTest, TheCameraTabTakesAStillAndHandsItOn) {
  signIn("13912340005");
  auto picker = openPicker(std::make_shared<KWLPhotoTabBarController>(KWLPhotoTabBarController::kTypeImage));
  std::shared_ptr<const ui::Image> chosen;
  // The delegate writes through a pointer to the local variable chosen, which is declared before
  // the receiver and so outlives it. The test holds the receiver itself for its whole length.
  struct Receiver : KWLPhotoTabBarUpLoadingDelegate {
    std::shared_ptr<const ui::Image>* out;
    void selectedImage(std::shared_ptr<const ui::Image> image) override { *out = std::move(image); }
  };
  auto receiver = std::make_shared<Receiver>();
  receiver->out = &chosen;
  picker->setUploadDelegate(receiver);
  // Button 1 of the tab bar is the camera, and the picker opens on the album, which is why
  // openPicker can wait for an album photo first.
  picker->photoTabBar().clickBtn(*picker->photoTabBar().buttonAt(1));
  settle();
  auto camera = picker->cameraScreen();
  ASSERT_TRUE(pumpUntil([&] {
    // The preview is refreshed by hand on each pass of the wait, until a frame has arrived.
    // Pressing the snap button comes only after that.
    camera->refreshPreview();
    return camera->previewView().image() != nullptr;
  }));
  snap("photo_camera");
  camera->snapButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  settle();
  ASSERT_TRUE(camera->avatar());
  EXPECT_TRUE(picker->photoTabBar().isHidden());
  snap("photo_camera_review");
  // Retaking must bring back the tab bar that the review had hidden. The second still is then the
  // one handed on.
  camera->retakeButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  settle();
  EXPECT_FALSE(picker->photoTabBar().isHidden());
  camera->snapButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  settle();
  camera->useButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  settle();
  // Unlike the album's crop, the camera's picture is expected after settle alone, with no wait for
  // work on another thread.
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->pixelWidth(), chosen->pixelHeight());  // the square the preview shows
  EXPECT_FALSE(window->rootViewController()->presentedViewController());
}

TEST_F(PhotoPostEndToEndTest, APhotoTakenWithTheCameraIsPublishedAsAPost) {
  signIn("13912340006");
  auto picker = openPicker(std::make_shared<KWLPhotoTabBarController>(KWLPhotoTabBarController::kTypePhotoPost));
  picker->photoTabBar().clickBtn(*picker->photoTabBar().buttonAt(1));
  settle();
  auto camera = picker->cameraScreen();
  ASSERT_TRUE(pumpUntil([&] {
    camera->refreshPreview();
    return camera->previewView().image() != nullptr;
  }));
  camera->snapButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  settle();
  // The still is kept before the use button is pressed, because the file stored on the server must
  // have the same width and height.
  auto still = camera->avatar();
  ASSERT_TRUE(still);
  camera->useButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  settle();
  auto* nav = dynamic_cast<ui::NavigationController*>(picker->selectedViewController());
  ASSERT_TRUE(nav);
  auto publish = std::dynamic_pointer_cast<KWLPhotoPublishViewController>(nav->viewControllers().back());
  ASSERT_TRUE(publish) << "the publish screen follows the camera";
  publish->textView().setText("刚拍的");
  snap("photo_publish_from_camera");
  std::shared_ptr<KWLPhoto> published;
  auto observer = foundation::NotificationCenter::defaultCenter().addObserver(
      KWLPhotoUploadSuccessNotification, [&](const foundation::Notification& note) {
        if (note.object) published = std::make_shared<KWLPhoto>(*static_cast<const KWLPhoto*>(note.object));
      });
  publish->publishButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  settle();
  ASSERT_TRUE(pumpUntil([&] { return published != nullptr; })) << backEnd->stderrText();
  EXPECT_EQ(published->photoDescription(), "刚拍的");
  const auto files = storedPhotos();
  ASSERT_EQ(files.size(), 1u);
  auto stored = ui::loadPictureFile(files[0].string());
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ(stored.value()->pixelWidth(), still->pixelWidth());
  EXPECT_EQ(stored.value()->pixelHeight(), still->pixelHeight());
}

TEST_F(PhotoPostEndToEndTest, CommentsComePageByPageOldestFirstAndNeedABoundPhone) {
  signIn("13912340003");
  const std::string jpeg = KWLPhotoUpload::jpegData(*ui::loadPictureFile(pictures + "/newest.png").value(), 0.5);
  Value reply;
  KWLNetworkingManager::postMultiRequestWithPath(
      "/api/v4/uploadPhoto", Value{{"description", ""}}, KWLUploadFile::withData(jpeg),
      [&](const Value& r) { reply = r; }, [&](const net::HttpError&) { reply = Value::object(); }, {});
  ASSERT_TRUE(pumpUntil([&] { return reply.is_object(); }));
  auto photo = KWLBaseModel::objectWithKeyValues<KWLPhoto>(foundation::findPath(reply, "data.photo"));
  ASSERT_TRUE(photo);
  // 23 comments make one page of 20 and a rest of 3. Each is awaited before the next is sent,
  // which fixes their order on the server. An error also ends the wait, and the missing comment
  // then shows in the row checks.
  for (int i = 1; i <= 23; ++i) {
    bool done = false;
    KWLNetworkingManagerPhoto::commentOnPhotoByID(*photo->photoID(), "c" + std::to_string(i))
        .subscribe([&](const auto&) { done = true; }, [&](const rx::Error&) { done = true; });
    ASSERT_TRUE(pumpUntil([&] { return done; }));
  }
  auto comments = KWLPhotoCommentsViewModel::initWithPhoto(photo);
  std::vector<std::optional<bool>> reloads;
  // The subscription comes before setActive, which sets off the first page, so that the first
  // reload is recorded as well.
  auto sub = comments->reloadSubject().signal().subscribe([&](const std::optional<bool>& v) { reloads.push_back(v); });
  comments->setActive(true);
  ASSERT_TRUE(pumpUntil([&] { return comments->numberOfRows() == 22; }));  // author, load-more, 20
  EXPECT_EQ(comments->cellViewModelAtIndexPath({0, 0})->commentContent, "限时照片");
  EXPECT_EQ(comments->cellViewModelAtIndexPath({0, 1})->type, KWLPhotoCommentCellViewModel::kTypeLoadMore);
  // The first page holds the newest 20 comments, oldest at the top, so comment n sits in row n -
  // 2: c4 in row 2, below the author and the load-more row, and c23 in row 21.
  EXPECT_EQ(comments->cellViewModelAtIndexPath({0, 2})->commentContent, "c4");
  EXPECT_EQ(comments->cellViewModelAtIndexPath({0, 21})->commentContent, "c23");
  comments->fetchPhotoComments();
  comments->fetchPhotoComments();  // one page at a time
  // The last three comments are put in front and the load-more row goes: 1 + 23 = 24 rows. Comment
  // n is now in row n + 0, directly after the author's row 0.
  ASSERT_TRUE(pumpUntil([&] { return comments->numberOfRows() == 24; }));
  EXPECT_EQ(comments->nextURLPath(), std::optional<std::string>(KWLNetworkNextURLServerEmpty));
  for (int i = 1; i <= 23; ++i) EXPECT_EQ(comments->cellViewModelAtIndexPath({0, i})->commentContent, "c" + std::to_string(i));
  // One reload for each page, true for the first and false for the older one. A third entry would
  // mean that the second fetch call had also run.
  EXPECT_EQ(reloads, (std::vector<std::optional<bool>>{true, false}));

  // Opened to write a comment: the field is focused half a second after the first page.
  auto writing = KWLPhotoCommentsViewModel::initWithPhoto(photo);
  writing->setCommentImmediately(true);
  auto writer = std::make_shared<KWLPhotoCommentsViewController>(writing);
  window->setRootViewController(std::make_shared<ui::NavigationController>(writer));
  settle();
  ASSERT_TRUE(pumpUntil([&] { return writing->numberOfRows() > 0; }));
  // The field must not be focused as soon as the rows are there. Moving the time on by half a
  // second and then draining the main queue lets the delayed focus run.
  EXPECT_FALSE(writer->inputBar().active());
  advanceSeconds(0.5);
  drainMainQueue();
  EXPECT_TRUE(writer->inputBar().active());
  // The request to write is used up once the field has been focused.
  EXPECT_FALSE(writing->commentImmediately());

  // A user without a bound phone gets the binding screen, and the text stays.
  auto unbound = KWLBaseModel::objectWithKeyValues<KWLUser>(Value{{"id", 99}, {"username", "无手机"}});
  KWLUtility::setCurrentUser(unbound);
  auto screen = std::make_shared<KWLPhotoCommentsViewController>(comments);
  window->setRootViewController(std::make_shared<ui::NavigationController>(screen));
  settle();
  screen->inputBar().textField().setText("先绑定");
  screen->inputBar().sendTextAction();
  settle();
  auto* presented = dynamic_cast<ui::NavigationController*>(window->rootViewController()->presentedViewController());
  ASSERT_TRUE(presented);
  EXPECT_TRUE(std::dynamic_pointer_cast<KWLPhoneNumberLoginViewController>(presented->viewControllers().front()));
  EXPECT_EQ(screen->inputBar().textField().text(), "先绑定");
  // The view model is the one from above with all 23 comments loaded, so an unchanged 24 shows
  // that nothing was added.
  EXPECT_EQ(comments->numberOfRows(), 24);
}

// Takes four uses of the picker in turn: the first avatar, a second avatar with the profile card
// open, a photo for the caller, and an upload with the server gone. The last must stay last, since
// nothing before it works without the server.
TEST_F(PhotoPostEndToEndTest, TheFirstLoginAvatarAndACertificatePhotoGoThroughThePicker) {
  signIn("13912340004");
  auto hooks = std::make_shared<KWLAppDelegate>();  // installs the picker factories
  auto profile = std::make_shared<KWLOptimizeUserViewController>();
  window->setRootViewController(std::make_shared<ui::NavigationController>(profile));
  settle();
  std::string avatar;
  auto observer = foundation::NotificationCenter::defaultCenter().addObserver(
      KWLChangeAvatarNotification, [&](const foundation::Notification& note) {
        // A notification without an object or URL leaves the string empty, and the waits below
        // take a non-empty string as the sign that the upload is through.
        if (note.object) avatar = static_cast<const KWLMedia*>(note.object)->imageURL().value_or("");
      });
  profile->iconViewBtn().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  settle();
  // The picker is presented by the navigation controller around the profile screen, so that is
  // where the test looks for it, both open and closed.
  auto picker = std::dynamic_pointer_cast<KWLPhotoTabBarController>(profile->navigationController()->presentedViewControllerShared());
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->uploadingType(), 2);
  waitForCrop(*picker);
  EXPECT_EQ(picker->albumScreen()->okButton().currentTitle(), "确定");
  picker->albumScreen()->okButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  ASSERT_TRUE(pumpUntil([&] { return !picker->albumScreen()->isCropping(); }));  // the crop is cut off the main thread
  settle();
  EXPECT_EQ(profile->iconRemindLabel().text(), "正在上传头像...");
  EXPECT_FALSE(profile->navigationController()->presentedViewController());
  ASSERT_TRUE(pumpUntil([&] { return !avatar.empty(); })) << backEnd->stderrText();
  EXPECT_EQ(KWLUtility::currentUser()->isDefaultAvatar(), false);
  std::string served;
  KWLNetworkingManager::postRequestWithPath(
      "/api/v4/readMe", Value::object(), [&](const Value& r) { served = foundation::textAt(r, "data.me.avatar_url").value_or("-"); },
      [&](const net::HttpError&) { served = "-"; });
  ASSERT_TRUE(pumpUntil([&] { return !served.empty(); }));
  EXPECT_EQ(served, avatar);

  // The user's own card, open while another avatar is uploaded, shows the new one at once.
  // (Signed in as after a start of the app, so that the card knows its user as the own one.)
  auto me = KWLUtility::currentUser();
  // The user is kept across loadLocalUser and set again afterwards, so the card opens on the very
  // object that was current after the first upload.
  ASSERT_TRUE(KWLUtility::loadLocalUser());
  KWLUtility::setCurrentUser(me);
  KWLProfileCardView::showProfileCardWithUser(KWLUtility::currentUser(), {});
  settle();
  ASSERT_TRUE(KWLProfileCardView::current());
  const std::string before = KWLProfileCardView::shareInstance()->centerContainerView().avatarImageView().imageURL();
  // Without clearing, the URL of the first upload would satisfy the next wait at once, before the
  // second upload had finished.
  avatar.clear();
  auto second = openPicker(std::make_shared<KWLPhotoTabBarController>(KWLPhotoTabBarController::kTypeAvatar));
  second->albumScreen()->okButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  ASSERT_TRUE(pumpUntil([&] { return !second->albumScreen()->isCropping(); }));  // the crop is cut off the main thread
  ASSERT_TRUE(pumpUntil([&] { return !avatar.empty(); })) << backEnd->stderrText();
  const std::string onCard = KWLProfileCardView::shareInstance()->centerContainerView().avatarImageView().imageURL();
  EXPECT_NE(onCard, before);
  // rfind with position 0 tests for a prefix: the card's URL has to begin with the new avatar's
  // URL, and may have more text after it.
  EXPECT_EQ(onCard.rfind(avatar, 0), 0u) << onCard;
  KWLProfileCardView::hideProfileCardCompletion({});
  settle();

  // A certificate photo: the chosen crop goes to the caller, and the picker closes.
  std::shared_ptr<const ui::Image> chosen;
  auto certificate = std::dynamic_pointer_cast<KWLPhotoTabBarController>(
      KWLRealNameAuthenticationViewController::photoPickerFactory()([&](std::shared_ptr<const ui::Image> image) { chosen = image; }));
  ASSERT_TRUE(certificate);
  openPicker(certificate);
  // Captured before the button is pressed, since the picker is closed once the crop has been
  // handed over.
  auto expected = certificate->albumScreen()->editView().capture();
  certificate->albumScreen()->okButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  ASSERT_TRUE(pumpUntil([&] { return !certificate->albumScreen()->isCropping(); }));  // the crop is cut off the main thread
  settle();
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->pixelWidth(), expected->pixelWidth());
  EXPECT_FALSE(window->rootViewController()->presentedViewController());

  // An upload that cannot reach the server: "上传失败", the picker already closed.
  backEnd.reset();
  avatar.clear();
  auto again = std::make_shared<KWLPhotoTabBarController>(KWLPhotoTabBarController::kTypeAvatar);
  struct Listener : KWLPhotoTabBarUpLoadingDelegate {
    // The optional keeps "no answer yet" apart from "failed", so the wait can end on either result
    // and the check after it asks for false.
    std::optional<bool> result;
    void uploadAvatarSuccess(bool success) override { result = success; }
  };
  auto listener = std::make_shared<Listener>();
  again->setUploadDelegate(listener);
  openPicker(again);
  again->albumScreen()->okButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  ASSERT_TRUE(pumpUntil([&] { return !again->albumScreen()->isCropping(); }));  // the crop is cut off the main thread
  ASSERT_TRUE(pumpUntil([&] { return listener->result.has_value(); }));
  EXPECT_EQ(listener->result, false);
  EXPECT_EQ(ui::StatusBarNotice::shared().text(), "上传失败");
  // A failed upload must not announce an avatar: the observer from the start of the test is still
  // in place and would have filled the string.
  EXPECT_TRUE(avatar.empty());
  settle();
  EXPECT_FALSE(window->rootViewController()->presentedViewController());
}

}  // namespace
}  // namespace kwltest
