// The share sheet and its panels: the networks each panel offers by edition, language and
// kind; a broadcaster's WeChat share end to end against kwl-server (one share, one report
// with its target); the followers share; landscape; and the poster decoded back with zbarimg.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "app/core/KWLAppKey.h"
#include "app/core/KWLUtility.h"
#include "broadcast/KWLBroadcastFinishedController.h"
#include "models/app/KWLBroadcast.h"
#include "models/app/KWLUser.h"
#include "models/sharing/KWLShareKvs.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/FakeSocialSdk.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TopBarMessage.h"
#include "platform/ui/Window.h"
#include "profile/KWLProfileCardView.h"
#include "sharing/KWLInternationalShareBroadcastView.h"
#include "sharing/KWLInternationalShareView.h"
#include "sharing/KWLMakeRedEnvelopeViewController.h"
#include "sharing/KWLShareActivityViewController.h"
#include "sharing/KWLShareProfileInformationView.h"
#include "sharing/KWLShareView.h"
#include "sharing/KWLShareWechatManager.h"
#include "tests/sharing/SharingTestSupport.h"

namespace kwltest {
namespace {

using foundation::Value;

// An empty string doubles as "no screenshots wanted": when the variable is unset, keepShot returns
// before it renders anything.
std::string shotDir() {
  const char* dir = std::getenv("KWL_SCREENSHOT_DIR");
  return dir ? dir : "";
}
// Renders at scale 2 and drops the result of the write, so a picture that cannot be saved does not
// fail the test that asked for it.
void keepShot(ui::View& view, const std::string& name) {
  if (shotDir().empty()) return;
  ui::Renderer renderer(2);
  renderer.render(view);
  (void)renderer.writePng(shotDir() + "/" + name + ".png");
}

// Networks by edition x language x sheet, and a tap reporting the type shown.
TEST_F(SharingTest, PanelsOfferTheirNetworksByEditionLanguageAndSheet) {
  // The lists hold share type numbers in button order. Vectors are compared whole, so the same
  // networks in a different order fail the test.
  struct Row {
    const char* edition;  // bundle id
    const char* language;
    std::vector<KWLShareType> broadcast, texts;
  };
  // In each row the broadcast list is the texts list with 9 put in front. The tv.zaruderadav rows
  // lack 4, and only com.qtx.qtx in zh-Hans gets 2 and 3 where the others get 5 and 6.
  const Row rows[] = {
      {"com.qtx.qtx", "zh-Hans", {9, 4, 2, 3}, {4, 2, 3}},
      {"com.qtx.qtx", "zh-Hant", {9, 4, 5, 6}, {4, 5, 6}},
      {"com.qtx.qtx", "en", {9, 4, 5, 6}, {4, 5, 6}},
      {"tv.zaruderadav", "zh-Hans", {9, 5, 6}, {5, 6}},
      {"tv.zaruderadav", "en", {9, 5, 6}, {5, 6}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.edition) + " " + row.language);
    useVariant(row.edition);
    // Edition and language are both in place before the panels are created below, so each row's
    // panels are built under its own settings.
    foundation::UserDefaults::standard().setString(KWLLanguageSettingsKey, row.language);
    const bool intl = std::string(row.edition) == "tv.zaruderadav";
    // The two editions use unrelated panel classes. Casting them to the shared base lets one set
    // of checks serve both.
    std::shared_ptr<KWLSharePanel> broadcast =
        intl ? std::static_pointer_cast<KWLSharePanel>(KWLInternationalShareBroadcastView::shareView())
             : std::static_pointer_cast<KWLSharePanel>(KWLShareView::shareView());
    std::shared_ptr<KWLSharePanel> texts =
        intl ? std::static_pointer_cast<KWLSharePanel>(KWLInternationalShareView::shareView())
             : std::static_pointer_cast<KWLSharePanel>(KWLShareProfileInformationView::shareProfileInformationView());
    EXPECT_EQ(broadcast->shareTypes(), row.broadcast);
    EXPECT_EQ(texts->shareTypes(), row.texts);
    // Without a block a tap does nothing; with one it reports the type it shows.
    texts->buttonForType(row.texts.back())->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    // Taps are collected in order, so the comparison below catches a missing report, a doubled one
    // and a button wired to the wrong type. The block refers to this local, which is why the taps
    // happen within the same pass of the loop.
    std::vector<KWLShareType> tapped;
    broadcast->shareBlock([&](KWLShareType t) { tapped.push_back(t); });
    for (auto t : row.broadcast) broadcast->buttonForType(t)->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(tapped, row.broadcast);
  }
}

// The stages share one server and one broadcast, so the rows in broadcast_shares add up: one after
// the WeChat share, two after the followers share. The last stage, without WeChat, only looks at
// the screen.
TEST_F(SharingTest, ABroadcastersWeChatShareIsRecordedOnceWithItsTarget) {
  signIn();
  Value created;
  KWLNetworkingManager::postRequestWithPath(
      "/api/v4/createBroadcast", Value::object(), [&](const Value& r) { created = r; }, [](const net::HttpError&) {});
  // The reply stays a non-object until the success callback fills it. The error callback is empty,
  // so a refused request shows up here as a timeout, printed with the server's own error output.
  ASSERT_TRUE(pumpUntil([&] { return created.is_object(); })) << backEnd->stderrText();
  auto broadcast = KWLBaseModel::objectWithKeyValues<KWLBroadcast>(foundation::findPath(created, "data.broadcast"));
  ASSERT_TRUE(broadcast && broadcast->broadcastID());
  // The texts are set by hand rather than taken from the server's reply, which gives the title
  // check on the sent message a known value.
  broadcast->setShareKvs(KWLBaseModel::objectWithKeyValues<KWLShareKvs>(
      Value{{"weixin_title", "来看我直播"}, {"weixin_url", "https://live.example/b/1"}, {"weixin_content", "直播中"}}));

  auto live = std::make_shared<ui::ViewController>();
  window->setRootViewController(live);
  auto sheet = KWLShareActivityViewController::showInViewController(live, broadcast);
  settle();
  ASSERT_EQ(live->presentedViewController(), sheet.get());
  EXPECT_EQ(sheet->coverView()->backgroundColor(), ui::Color::clearColor());  // the live picture stays undimmed
  EXPECT_DOUBLE_EQ(sheet->currentShareView()->frame().height(), 160);
  keepShot(*window, "share-sheet-portrait");

  // The friends button leads to scene 0 in the message checked below; the poster test sends to
  // Moments and expects scene 1.
  sheet->currentShareView()->buttonForType(KWLShareTypeWechatFriends)->sendActionsForControlEvents(
      ui::ControlEvent::TouchUpInside);
  // settle() is called inside the condition, so pending screen work is advanced on each poll and
  // not just once before the wait.
  ASSERT_TRUE(pumpUntil([&] {
    settle();
    return !live->presentedViewController();
  }));
  // The sheet closing does not prove that the report has reached the database, so the table is
  // polled as well. It is then read again with all the columns to compare.
  ASSERT_TRUE(pumpUntil([&] { return serverRows("SELECT kind FROM broadcast_shares").size() == 1; }));
  const auto rows = serverRows("SELECT broadcast_id, kind, target FROM broadcast_shares");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{std::to_string(*broadcast->broadcastID()), "network", "wechat"}));
  ASSERT_FALSE(localWechat->sentMessages().empty());
  EXPECT_EQ(localWechat->sentMessages().back().title, std::optional<std::string>("来看我直播"));
  EXPECT_EQ(localWechat->sentMessages().back().scene, 0);
  // The notice is looked up on the presenting screen's view, because the sheet has already gone by
  // the time it is read.
  ASSERT_TRUE(ui::TopBarMessage::current(*live->view()));
  EXPECT_EQ(ui::TopBarMessage::current(*live->view())->text(), "分享成功");

  // The followers share: one shareBroadcast, then the notice.
  auto followers = KWLShareActivityViewController::showInViewController(live, broadcast);
  settle();
  followers->currentShareView()->buttonForType(KWLShareTypeFollowers)->sendActionsForControlEvents(
      ui::ControlEvent::TouchUpInside);
  ASSERT_TRUE(pumpUntil([&] {
    settle();
    return !live->presentedViewController();
  }));
  // Read once, without polling: the followers share has to be recorded before its sheet closes,
  // unlike the WeChat report above. Ordering by id keeps the WeChat row at index 0.
  const auto all = serverRows("SELECT kind, target FROM broadcast_shares ORDER BY id");
  ASSERT_EQ(all.size(), 2u);
  // serverRows turns NULL into an empty string, so this accepts a target that is either NULL or
  // empty.
  EXPECT_EQ(all[1], (std::vector<std::string>{"followers", ""}));

  // A share-texts sheet dims to black and reports nothing; without WeChat it says so and
  // keeps its panel.
  localWechat = std::make_shared<services::LocalSocialSdk>(services::SocialSite::WeChat, Value::object());
  // An SDK built from an empty configuration plays the phone without WeChat. The fixture's pointer
  // and the shared instance are replaced together, so that both keep naming the same object.
  services::SocialSdk::setShared(services::SocialSite::WeChat, localWechat);
  // Passing the share texts instead of the broadcast selects the other kind of sheet, which has no
  // broadcast to report against.
  auto texts = KWLShareActivityViewController::showInViewController(live, broadcast->shareKvs());
  settle();
  EXPECT_EQ(texts->coverView()->backgroundColor(), ui::Color::blackColor());
  EXPECT_DOUBLE_EQ(texts->coverView()->alpha(), 0.3);
  EXPECT_FALSE(texts->shouldAutorotate());
  texts->currentShareView()->buttonForType(KWLShareTypeWechatMoments)->sendActionsForControlEvents(
      ui::ControlEvent::TouchUpInside);
  // This time the notice belongs to the sheet's own view, since a failed share leaves the sheet
  // presented.
  ASSERT_TRUE(ui::TopBarMessage::current(*texts->view()));
  EXPECT_EQ(ui::TopBarMessage::current(*texts->view())->text(), "尚未安装微信");
  EXPECT_EQ(live->presentedViewController(), texts.get());
}

// A share that WeChat confirms after the user closed the sheet still happened: it is
// reported with its target, and nothing is shown on the screen that is now in front.
TEST_F(SharingTest, AShareConfirmedAfterTheSheetClosedIsStillReported) {
  signIn();
  Value created;
  KWLNetworkingManager::postRequestWithPath(
      "/api/v4/createBroadcast", Value::object(), [&](const Value& r) { created = r; }, [](const net::HttpError&) {});
  ASSERT_TRUE(pumpUntil([&] { return created.is_object(); })) << backEnd->stderrText();
  auto broadcast = KWLBaseModel::objectWithKeyValues<KWLBroadcast>(foundation::findPath(created, "data.broadcast"));
  ASSERT_TRUE(broadcast && broadcast->broadcastID());
  // The fake notes its calls and the test supplies the answer itself through onWechatResp. That
  // opens a gap between sending and confirming in which the sheet can be closed.
  auto fake = std::make_shared<services::FakeSocialSdk>(services::SocialSite::WeChat, true);
  services::SocialSdk::setShared(services::SocialSite::WeChat, fake);

  auto live = std::make_shared<ui::ViewController>();
  window->setRootViewController(live);
  auto sheet = KWLShareActivityViewController::showInViewController(live, broadcast);
  settle();
  sheet->currentShareView()->buttonForType(KWLShareTypeWechatFriends)->sendActionsForControlEvents(
      ui::ControlEvent::TouchUpInside);
  // The share must have reached the SDK before the sheet is closed. Closing earlier would test an
  // abandoned share instead of a late confirmation.
  ASSERT_TRUE(pumpUntil([&] { return fake->calls.count("share") == 1; }));
  sheet->dismissButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  ASSERT_TRUE(pumpUntil([&] {
    settle();
    return !live->presentedViewController();
  }));
  // Cleared after the sheet has gone and before the confirmation, so that whatever the log holds
  // at the end was caused by the late answer.
  ui::TopBarMessage::clearLog();
  // An errCode of 0 is WeChat's success answer; the manager receives it with no sheet left on the
  // screen.
  KWLShareWechatManager::shareInstance().onWechatResp(Value{{"type", "send"}, {"errCode", 0}});
  // Waiting for the row first gives the log check its meaning: once the report has arrived the
  // confirmation has been handled, whereas an empty log read earlier would prove nothing.
  ASSERT_TRUE(pumpUntil([&] { return serverRows("SELECT target FROM broadcast_shares").size() == 1; }));
  EXPECT_EQ(serverRows("SELECT target FROM broadcast_shares")[0][0], "wechat");
  EXPECT_TRUE(ui::TopBarMessage::log().empty());
}

// An empty broadcast is enough here, because nothing is shared and its id is never needed.
TEST_F(SharingTest, ABroadcastSheetTurnsToLandscapeWithALowPanel) {
  auto live = std::make_shared<ui::ViewController>();
  window->setRootViewController(live);
  auto broadcast = std::make_shared<KWLBroadcast>();
  auto sheet = KWLShareActivityViewController::showInViewController(live, broadcast);
  settle();
  EXPECT_EQ(sheet->supportedInterfaceOrientations(), ui::InterfaceOrientations::AllButUpsideDown);
  EXPECT_FALSE(sheet->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::PortraitUpsideDown));
  // Orientation, window frame and view frame are changed by hand, and only then is the layout
  // callback run, so the panel is measured with all three in agreement. Its height drops from 160
  // to 90.
  ui::Device::current().setOrientation(ui::InterfaceOrientation::LandscapeLeft);
  window->setFrame({0, 0, 667, 375});
  sheet->view()->setFrame({0, 0, 667, 375});
  sheet->viewDidLayoutSubviews();
  EXPECT_DOUBLE_EQ(sheet->currentShareView()->frame().height(), 90);
  keepShot(*window, "share-sheet-landscape");
  // Turning back checks that the height follows the current orientation: it must return to 160 and
  // not stay at the low value.
  ui::Device::current().setOrientation(ui::InterfaceOrientation::Portrait);
  window->setFrame({0, 0, 375, 667});
  sheet->view()->setFrame({0, 0, 375, 667});
  sheet->viewDidLayoutSubviews();
  EXPECT_DOUBLE_EQ(sheet->currentShareView()->frame().height(), 160);
  // A tap above the panel closes the sheet.
  sheet->dismissButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  ASSERT_TRUE(pumpUntil([&] {
    settle();
    return !live->presentedViewController();
  }));
}

// The profile card's domain button and the finish screen's share button open their sheets
// over the screen on top: a share-texts sheet for the card's user, a broadcast sheet for
// the ended broadcast.
TEST_F(SharingTest, TheProfileCardAndTheFinishScreenOpenTheirSheets) {
  auto root = std::make_shared<ui::ViewController>();
  window->setRootViewController(root);
  // Only the fields the card and its sheet need are given. The user's own sharing texts are what
  // the domain button hands to the sheet.
  auto user = KWLBaseModel::objectWithKeyValues<KWLUser>(
      Value{{"id", 7}, {"username", "小明"}, {"sharing_kvs", {{"weixin_title", "小明的主页"}}}});
  KWLProfileCardView::showProfileCardWithUser(user, nullptr);
  auto card = KWLProfileCardView::current();
  ASSERT_TRUE(card && card->domainButton());
  card->domainButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  settle();
  // The cast gives null for any other kind of controller, so the assertion after it checks both
  // that something was presented and that it is a share sheet.
  auto texts = std::dynamic_pointer_cast<KWLShareActivityViewController>(root->presentedViewControllerShared());
  ASSERT_TRUE(texts);
  EXPECT_EQ(texts->shareViewType(), KWLShareActivityViewController::ShareTexts);
  // This is the texts list of com.qtx.qtx in zh-Hans. The test sets neither edition nor language,
  // so it relies on the fixture starting out with those two.
  EXPECT_EQ(texts->currentShareView()->shareTypes(), (std::vector<KWLShareType>{4, 2, 3}));
  keepShot(*window, "share-sheet-texts");
  texts->dismissButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  ASSERT_TRUE(pumpUntil([&] {
    settle();
    return !root->presentedViewController();
  }));
  // The sheet and the card are both closed before the finish screen goes up on the same root, so
  // the second half starts with nothing presented.
  card->dismiss();

  auto broadcast = KWLBaseModel::objectWithKeyValues<KWLBroadcast>(Value{{"id", 12}});
  auto finished = std::make_shared<KWLBroadcastFinishedController>(broadcast);
  root->presentViewController(finished, false);
  settle();
  ASSERT_TRUE(finished->shareButton());
  finished->shareButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  settle();
  // The sheet is expected on the finish screen, not on the root: it has to open over the topmost
  // controller, and the root is already presenting the finish screen.
  auto sheet = std::dynamic_pointer_cast<KWLShareActivityViewController>(finished->presentedViewControllerShared());
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->shareViewType(), KWLShareActivityViewController::Broadcast);
  EXPECT_EQ(sheet->currentShareView()->shareTypes().front(), KWLShareTypeFollowers);
}

TEST_F(SharingTest, ThePosterIsSavedAtTwiceItsSizeAndItsCodeDecodesToTheAddress) {
  // The shell returns non-zero when the tool is not on the path. The test is then skipped as a
  // whole, including the size and sharing checks that do not need the decoder.
  if (std::system("command -v zbarimg > /dev/null 2>&1") != 0) GTEST_SKIP() << "zbarimg is not installed";
  const std::string album = dataRoot().path() + "/album";
  // Points the photo library at a folder under the test's data root, so the count of saved
  // pictures below covers this test's save alone.
  services::PhotoLibrary::setShared(std::make_shared<services::PhotoLibrary>(album));
  const std::string address = "https://promo.example/r?code=A1&u=42";
  // No check below looks at the background picture, so the test does not need a host that serves
  // one. The address in the code carries a query with "=" and "&", which must survive encoding.
  auto poster = std::make_shared<KWLMakeRedEnvelopeViewController>(
      Value{{"titleStr", "红包"}, {"qrURLStr", address}, {"backGroundURLStr", "http://127.0.0.1:9/none.jpg"}});
  window->setRootViewController(poster);
  settle();
  keepShot(*window, "poster");
  poster->saveButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  // The alert appears once the save has finished, so waiting for it also guarantees that the file
  // can be read below.
  ASSERT_TRUE(pumpUntil([&] { return poster->saveAlert() != nullptr; }));
  EXPECT_EQ(poster->saveAlert()->message(), "已成功保存到本地相册");
  const auto saved = services::PhotoLibrary::shared()->savedPictures();
  ASSERT_EQ(saved.size(), 1u);
  // A file that cannot be read becomes an empty string, which then fails as an image at the
  // assertion instead of crashing the test.
  auto image = ui::Image::fromBytes(foundation::readFile(saved[0]).valueOr(""));
  ASSERT_TRUE(image);
  const auto size = poster->containerView()->bounds();
  // Bounds are in points and the picture has two pixels for each. Doubling comes before the cast,
  // so half points count: a width of 187.5 gives 375 pixels, not 374.
  EXPECT_EQ((*image)->pixelWidth(), static_cast<int>(size.width() * 2));
  EXPECT_EQ((*image)->pixelHeight(), static_cast<int>(size.height() * 2));

  std::string decoded;
  // With --raw the tool prints just the content, without the name of the code type, followed by a
  // line break that is trimmed below. If the pipe cannot be opened the text stays empty and the
  // comparison fails.
  if (FILE* pipe = popen(("zbarimg --quiet --raw '" + saved[0] + "' 2>/dev/null").c_str(), "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe)) decoded += buffer;
    pclose(pipe);
  }
  while (!decoded.empty() && (decoded.back() == '\n' || decoded.back() == '\r')) decoded.pop_back();
  EXPECT_EQ(decoded, address);

  // Share to Moments: the same picture goes to WeChat as an image.
  poster->shareButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  // The fixture installs a new local SDK for each test and nothing was sent before this tap, so
  // the first message to appear is the poster.
  ASSERT_TRUE(pumpUntil([&] { return !localWechat->sentMessages().empty(); }));
  EXPECT_EQ(localWechat->sentMessages().back().kind, services::SocialShareMessage::Kind::Image);
  EXPECT_EQ(localWechat->sentMessages().back().scene, 1);
  EXPECT_FALSE(localWechat->sentMessages().back().imageData.empty());
}

// A campaign row of the own profile, as the profile tab hands it over.
struct CampaignRow {
  // The row has no base class: initWithProfileModel accepts it for its members alone, so renaming
  // one of them breaks the call below. The missing url is what leaves the poster without a code
  // address.
  std::optional<std::string> imageURL() const { return "http://127.0.0.1:9/bg.jpg"; }
  std::string titleLabelText() const { return "邀请有礼"; }
  std::optional<std::string> url() const { return std::nullopt; }
};

TEST_F(SharingTest, APosterFromAProfileRowAndItsGoToAlbumButtonOpeningTheAlbumPicker) {
  auto fromRow = KWLMakeRedEnvelopeViewController::initWithProfileModel(CampaignRow{});
  EXPECT_EQ(fromRow->backGroundURLStr(), std::optional<std::string>("http://127.0.0.1:9/bg.jpg"));
  EXPECT_EQ(fromRow->titleStr(), std::optional<std::string>("邀请有礼"));
  EXPECT_FALSE(fromRow->qrURLStr());

  services::PhotoLibrary::setShared(std::make_shared<services::PhotoLibrary>(dataRoot().path() + "/album"));
  auto poster = std::make_shared<KWLMakeRedEnvelopeViewController>(Value{{"qrURLStr", "https://promo.example/r"}});
  window->setRootViewController(poster);
  settle();
  // Without a picker (no library to pick from) "去相册" does nothing.
  KWLMakeRedEnvelopeViewController::setPhotoLibraryPickerFactory(nullptr);
  poster->saveButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  ASSERT_TRUE(pumpUntil([&] { return poster->saveAlert() != nullptr; }));
  ASSERT_TRUE(poster->saveAlert()->tapButtonWithTitle("去相册"));
  settle();
  EXPECT_FALSE(poster->presentedViewController());

  auto album = std::make_shared<ui::ViewController>();
  // The factory holds the controller and returns the same one on each call, which lets the last
  // check compare pointers.
  KWLMakeRedEnvelopeViewController::setPhotoLibraryPickerFactory([album] { return album; });
  poster->saveButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  ASSERT_TRUE(pumpUntil([&] { return poster->saveAlert() != nullptr; }));
  // Cancel is tried while a picker is available. Without one, nothing would be presented whichever
  // button was tapped, and the check would prove nothing.
  ASSERT_TRUE(poster->saveAlert()->tapButtonWithTitle("取消"));
  settle();
  EXPECT_FALSE(poster->presentedViewController()) << "cancel only closes the alert";
  poster->saveButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  ASSERT_TRUE(pumpUntil([&] { return poster->saveAlert() != nullptr; }));
  ASSERT_TRUE(poster->saveAlert()->tapButtonWithTitle("去相册"));
  settle();
  EXPECT_EQ(poster->presentedViewController(), album.get());
  // The factory is static and outlives the poster, so it is cleared here to keep this album out of
  // later tests.
  KWLMakeRedEnvelopeViewController::setPhotoLibraryPickerFactory(nullptr);
}

}  // namespace
}  // namespace kwltest
