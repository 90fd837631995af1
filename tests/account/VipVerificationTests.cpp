// VIP verification: the form's rows and footer for each record state, the picture list's
// limits, the multipart submission against the fake API server (fields, numbered JPEG
// parts, where the reply carries the record) and the screen's submit flow.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>

#include "platform/foundation/Json.h"

#include "account/KWLAuthMedia.h"
#include "account/KWLAuthPictureEncoding.h"
#include "account/KWLNetworkingManager+RealNameCertificate.h"
#include "account/KWLNetworkingManager+VIP.h"
#include "account/KWLVIPAuthenticationCells.h"
#include "account/KWLVIPAuthenticationController.h"
#include "account/KWLVIPAuthenticationViewModel.h"
#include "app/core/KWLUtility.h"
#include "models/account/KWLVIP.h"
#include "models/app/KWLUser.h"
#include "photos/KWLPhotoTabBarController.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileSystem.h"
#include "platform/net/HttpClient.h"
#include "platform/net/ImageDecoder.h"
#include "platform/net/ImageDownloader.h"
#include "platform/rx/Error.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TopBarMessage.h"
#include "platform/ui/Window.h"
#include "tests/shell/ShellTestSupport.h"

using foundation::Value;

namespace kwltest {
namespace {

// Goes through the model's JSON mapping, so status strings and left-out keys are parsed before the
// view model sees them.
std::shared_ptr<KWLVIP> record(const Value& json) { return KWLBaseModel::objectWithKeyValues<KWLVIP>(json); }

// One opaque pixel in RGBA order is enough wherever a test only needs some picture that can be
// encoded.
std::shared_ptr<const ui::Image> redPixel() {
  static const std::vector<std::uint8_t> red = {255, 0, 0, 255};
  return ui::Image::fromRGBA(1, 1, red.data());
}

// Each entry gets its own URL by index, so `pictures(3)` lists p0, p1 and p2 and no two are equal.
Value pictures(int n) {
  Value list = Value::array();
  for (int i = 0; i < n; ++i) list.push_back({{"url", "http://127.0.0.1:1/p" + std::to_string(i) + ".jpeg"}});
  return list;
}

// Stores a session and a current user with a bio before each test. The bio matters: the form falls
// back to it when there is no usable record, and the row tests compare against that text.
class VipVerificationTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    storeSession();
    auto user = KWLBaseModel::objectWithKeyValues<KWLUser>(Value{{"id", 42}, {"name", "tester"}, {"bio", "我的简介"}});
    ASSERT_TRUE(user);
    KWLUtility::setCurrentUser(user);
  }
  // Pushes the screen above a plain root controller, so a test can tell a closed screen (root on
  // top) from one that stayed. The window is laid out before returning because callers ask the
  // table for cells right away.
  std::shared_ptr<KWLVIPAuthenticationController> show(std::shared_ptr<KWLVIP> vip) {
    root = std::make_shared<ui::ViewController>();
    nav = std::make_shared<ui::NavigationController>(root);
    window->setRootViewController(nav);
    settle();
    auto screen = std::make_shared<KWLVIPAuthenticationController>(std::make_shared<KWLVIPAuthenticationViewModel>(vip));
    nav->pushViewController(screen, false);
    settle();
    window->layoutIfNeeded();
    return screen;
  }
  std::shared_ptr<ui::ViewController> root;
  std::shared_ptr<ui::NavigationController> nav;
};

// Section 0 is the hint, section 1 the bio and section 2 the pictures. Only waiting and approved
// records are taken over; with any other state in the table the form starts as if there were no
// record.
TEST_F(VipVerificationTest, FormRowsFollowTheRecordState) {
  struct Row {
    const char* what;
    std::shared_ptr<KWLVIP> vip;
    long hintRows, pictureRows;
    bool footer;
    std::optional<std::int64_t> vipID;  // kept for the submission
    // Empty means that the form shows no bio at all, which differs from falling back to the
    // current user's bio.
    std::optional<std::string> bio;
  };
  // The hint needs a text that is not blank: the description made of a space and a tab expects no
  // hint row. An approved record without a bio stays without one instead of taking the user's. Its
  // single picture expects one row, not the two that a picture plus an add slot would take.
  const Row rows[] = {
      {"no record", nullptr, 0, 1, true, std::nullopt, "我的简介"},
      {"unapproved with an id", record({{"id", 9}, {"status", "unapproved"}, {"bio", "旧"}, {"credential_medias", pictures(2)}}),
       0, 1, true, std::nullopt, "我的简介"},
      {"unknown state", record({{"id", 9}, {"status", "rejected"}}), 0, 1, true, std::nullopt, "我的简介"},
      {"waiting without pictures", record({{"id", 3}, {"status", "waiting"}, {"status_description", "审核中"}, {"bio", "歌手"}}),
       1, 1, false, 3, "歌手"},
      {"approved with three", record({{"id", 4}, {"status", "approved"}, {"status_description", " \t "},
                                      {"bio", "歌手"}, {"credential_medias", pictures(3)}}),
       0, 3, true, 4, "歌手"},
      {"approved with one", record({{"id", 5}, {"status", "approved"}, {"credential_medias", pictures(1)}}), 0, 1, true, 5,
       std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    KWLVIPAuthenticationViewModel model(row.vip);
    EXPECT_EQ(model.numberOfRowsInSection(0), row.hintRows);
    EXPECT_EQ(model.showHintCell.get(), row.hintRows == 1);
    EXPECT_EQ(model.numberOfRowsInSection(1), 1);
    EXPECT_EQ(model.numberOfRowsInSection(2), row.pictureRows);
    EXPECT_EQ(model.showFooter.get(), row.footer);
    // A record that is not taken over loses its id too: the rows with id 9 expect none, so a
    // submission from them would not name the old application.
    EXPECT_EQ(model.VIP()->vipID(), row.vipID);
    EXPECT_EQ(model.VIPBio.get(), row.bio);
  }
}

// Every accepted change must give exactly one reload, and a refused one none, so the counter tells
// the two apart even where the row count stays the same.
TEST_F(VipVerificationTest, PictureListKeepsItsLimitAndSendsOnlyRealChanges) {
  KWLVIPAuthenticationViewModel model(nullptr);
  int reloads = 0;
  auto sub = model.reloadSubject.signal().subscribe([&](const rx::Unit&) { ++reloads; });
  // Snapshots taken before each append: `seen[0]` precedes any picture and `seen[1]` must still
  // hold one after the later appends.
  std::vector<std::optional<std::vector<std::shared_ptr<KWLMedia>>>> seen;
  for (int i = 0; i < 4; ++i) {
    seen.push_back(model.VIP()->credentialMedias());
    model.appendImage(redPixel());
  }
  // Four appends were tried. The fourth meets a full list and is dropped, which is why the reloads
  // also stop at 3.
  EXPECT_EQ(model.VIP()->credentialMedias()->size(), 3u);
  EXPECT_EQ(reloads, 3);
  EXPECT_EQ(model.numberOfRowsInSection(2), 3);  // the add slot is gone
  EXPECT_EQ(seen[1]->size(), 1u) << "a change makes a new list; the earlier one is left as it was";
  // With three pictures the valid rows are 0 to 2, so row 3 is one past the end and -1 lies before
  // the start. Both calls must leave the list alone and send no reload.
  model.changeImage(redPixel(), ui::IndexPath{2, 3});
  model.deleteImageAtIndexPath(ui::IndexPath{2, -1});
  EXPECT_EQ(reloads, 3);
  // Holding the old entry keeps it alive, so its replacement cannot be given the same address and
  // the pointer comparison below is reliable.
  const auto second = model.VIP()->credentialMedias()->at(1);
  model.changeImage(redPixel(), ui::IndexPath{2, 1});
  EXPECT_NE(model.VIP()->credentialMedias()->at(1), second);
  model.deleteImageAtIndexPath(ui::IndexPath{2, 0});
  EXPECT_EQ(model.numberOfRowsInSection(2), 3);  // two pictures and the add slot again
  // Three appends, one change and one deletion. The row count is 3 both before and after the
  // deletion, so only this number shows that the table was told.
  EXPECT_EQ(reloads, 5);
}

// A part's number is the picture's position in the list, not a running count of parts sent:
// leaving out the second entry gives files 1 and 3 with a gap between them.
TEST_F(VipVerificationTest, SubmissionSendsNumberedJpegPartsAndReadsTheRecord) {
  // The two rows cover both places of the record in a reply, beside `data` and inside it, and at
  // the same time a submission without and with an existing id.
  struct Row {
    const char* reply;
    std::optional<std::int64_t> vipID;
  };
  const Row rows[] = {{R"({"vip": {"id": 7, "status": "waiting"}, "data": {}})", std::nullopt},
                      {R"({"data": {"vip": {"id": 7, "status": "waiting"}}})", 6}};
  for (const auto& row : rows) {
    // Without this, `at(0)` in the second round would return the first round's request.
    server.clearRequests();
    server.route("/api/v4/updateVIP", FakeReply::json(row.reply));
    // The second entry has neither a picture nor a cached copy of its URL.
    const std::vector<std::shared_ptr<KWLMedia>> list = {
        KWLAuthMedia::mediaWithImage(redPixel()),
        KWLBaseModel::objectWithKeyValues<KWLMedia>(Value{{"url", "http://127.0.0.1:1/never-loaded.jpeg"}}),
        KWLAuthMedia::mediaWithImage(redPixel())};
    std::shared_ptr<KWLVIP> result;
    bool done = false;
    // Both callbacks end the wait, so a failed submission shows up at once as a missing result and
    // not as a timeout.
    auto sub = KWLNetworkingManagerVIP::uploadVIPInfoWithVIPID(row.vipID, std::string("歌手"), list)
                   .subscribe([&](const std::shared_ptr<KWLVIP>& v) { result = v, done = true; },
                              [&](const rx::Error&) { done = true; });
    ASSERT_TRUE(pumpUntil([&] { return done; }));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->VIPStatus(), 1);
    const auto upload = server.requestsTo("/api/v4/updateVIP").at(0);
    EXPECT_EQ(upload.part("bio")->content, "歌手");
    // The field is left out altogether for a first application; it is not sent empty.
    EXPECT_EQ(upload.part("vip_id") != nullptr, row.vipID.has_value());
    EXPECT_TRUE(upload.part("session_key"));
    EXPECT_FALSE(upload.part("credential_file2"));
    for (const char* name : {"credential_file1", "credential_file3"}) {
      const auto* part = upload.part(name);
      ASSERT_TRUE(part) << name;
      EXPECT_EQ(part->filename, "image.jpeg");
      EXPECT_EQ(part->contentType, "image/jpeg");
      // A JPEG starts with the bytes FF D8 FF, so this shows that the content was really encoded
      // and not just labelled as JPEG.
      EXPECT_EQ(part->content.substr(0, 3), std::string("\xFF\xD8\xFF", 3)) << name;
    }
  }
}

// A picture of `width` x `height` with a gradient, so that its JPEG is more than a header.
net::DecodedImage gradient(int width, int height) {
  net::DecodedImage image;
  image.width = width;
  image.height = height;
  net::ImageFrame frame;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Red grows with x and green with y in steps of 4. This fits a byte up to a side of 64 (63 *
      // 4 = 252); beyond that the values wrap around to 0.
      frame.rgba.insert(frame.rgba.end(), {static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 4), 90, 255});
    }
  }
  image.frames.push_back(std::move(frame));
  return image;
}

// Verification pictures are read, decoded and encoded on their own queue: while it is held,
// a submission has decoded nothing on the main thread and sent nothing; once it runs, the
// request carries the same JPEG bytes as the pictures encoded directly, and no more of the
// server's list than the form holds.
TEST_F(VipVerificationTest, PicturesAreEncodedOffTheMainThreadAndSentAsBefore) {
  // Serves only as the cache key. The picture is put on disk under it below, so the submission
  // finds it without a download.
  const std::string stored = "http://127.0.0.1:1/stored.png";
  auto& images = net::ImageDownloader::shared();
  // The file is written straight to the cache's path, so its directory is made here and does not
  // depend on an earlier download.
  std::filesystem::create_directories(std::filesystem::path(images.diskPath(stored)).parent_path());
  // PNG is lossless, so decoding the stored file gives back exactly the gradient's pixels.
  ASSERT_TRUE(foundation::writeFileAtomically(images.diskPath(stored), net::encodePng(gradient(64, 48)).value()).ok());
  const auto chosen = gradient(40, 40);
  const auto local = ui::Image::fromRGBA(40, 40, chosen.frames[0].rgba.data());
  auto storedMedia = [&] { return KWLBaseModel::objectWithKeyValues<KWLMedia>(Value{{"url", stored}}); };
  server.route("/api/v4/updateVIP", FakeReply::json(R"({"vip": {"id": 7, "status": "waiting"}})"));
  server.route("/api/v4/updateCertificate", FakeReply::json(R"({"data": {"certificate": {"status": "waiting"}}})"));

  struct Row {
    const char* what;
    std::string path;
    // Subscribes and returns the subscription. `done` is written from the callbacks, so it has to
    // outlive them; the loop declares it before the subscription for that reason.
    std::function<rx::DisposablePtr(bool& done)> submit;
    std::vector<std::string> parts, absent;
  };
  const std::vector<Row> rows = {
      {"VIP: a chosen picture and the server's stored ones", "/api/v4/updateVIP",
       [&](bool& done) {
         // Five pictures against a limit of three: the chosen one becomes file 1, the first two
         // stored ones files 2 and 3, and the last two must not be sent.
         return KWLNetworkingManagerVIP::uploadVIPInfoWithVIPID(
                    5, std::string("歌手"),
                    {KWLAuthMedia::mediaWithImage(local), storedMedia(), storedMedia(), storedMedia(), storedMedia()})
             .subscribe([&](const std::shared_ptr<KWLVIP>&) { done = true; }, [&](const rx::Error&) { done = true; });
       },
       {"credential_file1", "credential_file2", "credential_file3"},
       {"credential_file4", "credential_file5"}},
      {"real name: three chosen photos", "/api/v4/updateCertificate",
       [&](bool& done) {
         // These parts go out under the names given here, without numbering.
         return KWLNetworkingManagerRealNameCertificate::updateRealNameCertificateWithRealName(
                    std::string("李雷"), std::string("passport"), std::string("G1234567"),
                    {{"credential_front_file", local}, {"credential_back_file", local}, {"credential_handhold_file", local}})
             .subscribe([&](const std::shared_ptr<KWLRealNameCertificate>&) { done = true; },
                        [&](const rx::Error&) { done = true; });
       },
       {"credential_front_file", "credential_back_file", "credential_handhold_file"},
       {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    server.clearRequests();
    // A copy decoded in the previous round would make the check for an undecoded picture below
    // fail for the wrong reason.
    images.clearMemory();
    bool done = false;
    rx::DisposablePtr sub;
    {
      // If the block is left early, destroying the promise also makes the future ready, so the
      // queue cannot stay held.
      std::promise<void> release;
      // Has to be queued before the submission; otherwise the encoding could already have run when
      // the checks below look.
      kwl_authPictureQueue().async([held = release.get_future().share()] { held.wait(); });
      // Compared with the count just before and not with zero, so a transfer left over from
      // elsewhere does not matter.
      const auto before = net::HttpClient::transfersInFlight();
      sub = row.submit(done);
      EXPECT_EQ(net::HttpClient::transfersInFlight(), before) << "the request waits for its pictures";
      EXPECT_FALSE(images.cachedInMemory(stored)) << "the stored picture was decoded on the main thread";
      release.set_value();
    }
    ASSERT_TRUE(pumpUntil([&] { return done; }));
    const auto upload = server.requestsTo(row.path).at(0);
    for (const auto& name : row.parts) {
      const auto* part = upload.part(name);
      ASSERT_TRUE(part) << name;
      EXPECT_EQ(part->filename, "image.jpeg");
      EXPECT_EQ(part->contentType, "image/jpeg");
      // Only the VIP row has parts with these names. The three real-name parts match neither and
      // are compared with the chosen picture.
      const bool fromStore = name == "credential_file2" || name == "credential_file3";
      const double quality = row.path == "/api/v4/updateVIP" ? KWLNetworkingManagerVIP::kJpegQuality : 0.5;
      // Whole contents are compared, which works because the same pixels at the same quality
      // encode to the same bytes. The stored picture is read back from disk here, as the
      // submission has to do.
      const std::string expected =
          fromStore ? net::encodeJpeg(*images.cachedOnDisk(stored), quality).value()
                    : KWLNetworkingManagerRealNameCertificate::jpegData(*local, quality);
      EXPECT_EQ(part->content, expected) << name;
    }
    for (const auto& name : row.absent) EXPECT_FALSE(upload.part(name)) << name;
  }
}

// Walks through one visit to the screen in order; each step relies on the form state left by the
// one before, so the steps cannot be rearranged freely.
TEST_F(VipVerificationTest, ScreenSubmitsOnceBioAndPictureAreThere) {
  auto screen = show(nullptr);
  EXPECT_EQ(screen->title(), "直播台VIP认证");
  ASSERT_TRUE(screen->footer());
  auto& submit = screen->footer()->submitButton();
  EXPECT_EQ(screen->footer()->tipLabel().text(), "您最多可以添加3张照片");
  EXPECT_FALSE(submit.isEnabled());

  // The add slot opens the picker that hands the picture back.
  auto slot = std::dynamic_pointer_cast<KWLVIPAuthenticationPictureCell>(screen->tableView().cellForRow(ui::IndexPath{2, 0}));
  ASSERT_TRUE(slot);
  EXPECT_TRUE(slot->trashButton().isHidden());
  slot->pictureButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  settle();
  auto* picker = dynamic_cast<KWLPhotoTabBarController*>(nav->presentedViewController());
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->uploadingType(), 3);
  // The picker is closed without a choice; the next call hands the picture to the screen directly,
  // for the row of the add slot.
  nav->dismissViewController(false);
  settle();
  screen->selectedImage(redPixel(), ui::IndexPath{2, 0}, false);
  settle();
  EXPECT_TRUE(submit.isEnabled());
  // The picture is still there, so this shows that a missing bio alone is enough to disable the
  // button.
  screen->editViewControllerFinishEditText("");
  EXPECT_FALSE(submit.isEnabled());
  screen->editViewControllerFinishEditText("  ");  // the button counts characters, the row trims
  EXPECT_TRUE(submit.isEnabled());
  window->layoutIfNeeded();
  auto bio = std::dynamic_pointer_cast<KWLVIPAuthenticationBriefCell>(screen->tableView().cellForRow(ui::IndexPath{1, 0}));
  ASSERT_TRUE(bio);
  EXPECT_EQ(bio->titleLabel().text(), "请填写个人简介");
  screen->editViewControllerFinishEditText("独立音乐人");
  // The cell was fetched before this edit, so the row on screen must take the new text itself.
  EXPECT_EQ(bio->titleLabel().text(), "独立音乐人");

  // A refused submission keeps the form; a second one closes the screen.
  server.route("/api/v4/updateVIP", FakeReply::json(R"({"meta": {"error_message": "图片不清晰"}})", 400));
  submit.sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  // Checked straight after the tap, with no pumping in between: the button has to go off within
  // the tap itself, or a quick second tap could send the form twice.
  EXPECT_FALSE(submit.isEnabled());
  EXPECT_TRUE(screen->footer()->indicator().isAnimating());
  // A refusal does not close the screen, so the end of the upload is what can be waited for here.
  ASSERT_TRUE(pumpUntil([&] { return !screen->viewModel()->uploading.get(); }));
  EXPECT_EQ(ui::TopBarMessage::log().back().text, "图片不清晰");
  EXPECT_TRUE(submit.isEnabled());
  EXPECT_EQ(nav->viewControllers().back(), screen);

  std::shared_ptr<KWLVIP> committed;
  screen->commitSuccess = [&](const std::shared_ptr<KWLVIP>& v) { committed = v; };
  // Replaces the refusal on the same path, so the unchanged form can simply be sent again.
  server.route("/api/v4/updateVIP", FakeReply::json(R"({"vip": {"id": 11, "status": "waiting", "bio": "独立音乐人"}})"));
  submit.sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  // Settling inside the wait lets the screen finish closing as well, which the check of the
  // navigation stack below needs.
  ASSERT_TRUE(pumpUntil([&] {
    settle();
    return committed != nullptr;
  }));
  EXPECT_EQ(committed->vipID(), std::optional<std::int64_t>(11));
  EXPECT_EQ(nav->viewControllers().back(), root);
}

// A waiting application can be looked at but not changed: no footer to submit with, no trash
// button, and neither the picture nor the bio row opens anything.
TEST_F(VipVerificationTest, WaitingApplicationIsReadOnly) {
  auto screen = show(record({{"id", 3}, {"status", "waiting"}, {"status_description", "你的VIP认证正在审核"},
                             {"bio", "歌手"}, {"credential_medias", pictures(1)}}));
  EXPECT_FALSE(screen->footer());
  auto hint = std::dynamic_pointer_cast<KWLVIPAuthenticationHintCell>(screen->tableView().cellForRow(ui::IndexPath{0, 0}));
  ASSERT_TRUE(hint);
  EXPECT_EQ(hint->titleLabel().text(), "你的VIP认证正在审核");
  EXPECT_EQ(hint->contentView().backgroundColor(), ui::Color::rgb255(183, 183, 183));
  auto picture = std::dynamic_pointer_cast<KWLVIPAuthenticationPictureCell>(screen->tableView().cellForRow(ui::IndexPath{2, 0}));
  ASSERT_TRUE(picture);
  EXPECT_TRUE(picture->trashButton().isHidden());
  // The event goes directly to the button, so the screen itself must refuse to present the picker.
  picture->pictureButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  settle();
  EXPECT_FALSE(nav->presentedViewController());
  // An editor for the bio would be pushed onto the stack, so the screen still being on top means
  // that none opened.
  screen->tableView().userTappedRow(ui::IndexPath{1, 0});
  settle();
  EXPECT_EQ(nav->viewControllers().back(), screen);
}

TEST_F(VipVerificationTest, ScreenRenders) {
  auto vip = record({{"id", 4}, {"status", "approved"}, {"status_description", "你的个人简介已通过VIP认证"}, {"bio", "独立音乐人"},
                     {"credential_medias", pictures(1)}});
  auto screen = show(vip);
  // Row 1 is just past the one stored picture, so the choice is added beside it and does not
  // replace it.
  screen->selectedImage(redPixel(), ui::IndexPath{2, 1}, false);
  settle();
  window->layoutIfNeeded();
  for (long row : {0L, 1L}) {  // a stored picture and a chosen one can both be deleted
    auto cell = std::dynamic_pointer_cast<KWLVIPAuthenticationPictureCell>(screen->tableView().cellForRow(ui::IndexPath{2, row}));
    ASSERT_TRUE(cell) << row;
    EXPECT_FALSE(cell->trashButton().isHidden()) << row;
  }
  ui::Renderer renderer(2);
  renderer.render(*window);
  const std::string png = dataRoot().path() + "/vip_verification.png";
  ASSERT_TRUE(renderer.writePng(png).ok());
  // Only a coarse lower bound that tells a drawn screen from a nearly empty file; the look itself
  // is not compared.
  EXPECT_GT(std::filesystem::file_size(png), 2000u);
  // The data root is temporary, so this writes a second copy to a directory that outlives the
  // test, for looking at the screen by eye.
  if (const char* keep = std::getenv("KWL_SCREENSHOT_DIR")) {
    ASSERT_TRUE(renderer.writePng(std::string(keep) + "/vip_verification.png").ok());
  }
}

}  // namespace
}  // namespace kwltest
