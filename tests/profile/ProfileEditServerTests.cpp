// The own profile against the real local back end (kwl-server's code on 127.0.0.1 with
// SQLite): a user edits the nickname, bio, station number and personal link through the
// edit profile screen and its one-field editor, changes the avatar, and a fresh profile tab
// reads all of it back; a station number the server refuses shows the server's message
// and keeps the editor open with the text.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/core/KWLUtility.h"
#include "models/app/KWLUser.h"
#include "models/profile/KWLUserExternalLink.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/FileSystem.h"
#include "platform/net/HttpClient.h"
#include "platform/net/ImageDecoder.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TopBarMessage.h"
#include "platform/ui/Window.h"
#include "profile/card/KWLAvatarViewController.h"
#include "profile/edit/KWLEditProfileViewController.h"
#include "profile/edit/KWLEditViewController.h"
#include "profile/KWLProfileViewController.h"
#include "profile/tab/KWLProfileTableViewHeaderView.h"
#include "server/accounts/ProfileOperations.h"
#include "server/app/ServerApp.h"
#include "tests/room/RoomTestSupport.h"
#include "tests/server/ServerTestSupport.h"

namespace kwltest {
namespace {

// Reads the foundation clock, not the system one directly. The server and the API client both get
// this function as their time source, so the times they put on and check in requests come from one
// clock.
std::int64_t wallMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(foundation::Clock::current().wallNow().time_since_epoch())
      .count();
}

// Fixture with one running server and one signed-in user. The app code and the direct API calls
// share that user's session, so a test can change data through either side and look at it through
// the other.
class ProfileEditServerTest : public RoomTest {
 protected:
  // The order matters: the base class provides dataRoot, the server must have started before its
  // origin is handed to the client and the configuration file, and the configuration must be in
  // use before the app sends a request.
  void SetUp() override {
    RoomTest::SetUp();
    auto options = servertest::inProcessOptions(dataRoot().path() + "/server", [] { return wallMs(); });
    options.startIngest = false;
    server = std::make_unique<kwlserver::ServerApp>(options);
    std::string error;
    ASSERT_TRUE(server->start(&error)) << error;
    client = std::make_unique<servertest::ApiClient>(server->origin(), [] { return wallMs(); });
    const std::string path = dataRoot().path() + "/server-config.json";
    ASSERT_TRUE(foundation::writeFileAtomically(path, servertest::clientConfigurationFor(server->origin())).ok());
    useConfiguration(path);
    me = servertest::signInWithFixedCode(*client, "13900000071", servertest::kFixedSmsCode);
    // Only the id is filled in, so a nickname, bio or link seen later must have come from the
    // server or from an edit made in the test.
    auto user = std::make_shared<KWLUser>();
    user->setUserID(me.id);
    KWLUtility::loginSuccess(user, me.sessionKey);
    KWLUtility::setCurrentUser(user);
  }
  void TearDown() override {
    // Stopped first because the server's data lies under dataRoot, which belongs to the base
    // fixture.
    server->stop();
    RoomTest::TearDown();
  }
  // Pumps the run loop and the animation clock until `done`.
  bool settleUntil(const std::function<bool()>& done) {
    // The clock moves inside the predicate, 0.05 s per check, so a wait also carries push and pop
    // animations forward. A false result means the condition was never met.
    return pumpUntil([&] {
      advanceSeconds(0.05);
      return done();
    });
  }
  // Each call replaces nav and the window's root. openEditor and save look at nav, so they must be
  // given screens that belong to the latest tab. Pass false when the tab's own read is not
  // expected to succeed, otherwise the wait for appliedReads fails the test.
  std::shared_ptr<KWLProfileViewController> showTab(bool waitForRead = true) {
    auto tab = std::make_shared<KWLProfileViewController>();
    nav = std::make_shared<ui::NavigationController>(tab);
    window->setRootViewController(nav);
    if (waitForRead) {
      // EXPECT and not ASSERT, since a fatal assertion can't be used in a function that returns a
      // value.
      EXPECT_TRUE(settleUntil([&] { return tab->appliedReads() >= 1; }));
    }
    return tab;
  }
  // Taps the row and takes whatever is then last on the navigation stack, without pumping in
  // between. The result is null if that is not an editor, so callers assert on it before use.
  std::shared_ptr<KWLEditViewController> openEditor(KWLEditProfileViewController& screen, ui::Button& row) {
    row.sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    auto editor = std::dynamic_pointer_cast<KWLEditViewController>(nav->viewControllers().back());
    EXPECT_TRUE(editor);
    (void)screen;
    return editor;
  }
  // One whole edit. The editor leaving the stack is the sign that the server accepted the text; a
  // refused value keeps it on top and the wait fails, naming the text. Fatal assertions here leave
  // only this helper, not the calling test.
  void save(KWLEditProfileViewController& screen, ui::Button& row, const std::string& text) {
    auto editor = openEditor(screen, row);
    ASSERT_TRUE(editor);
    editor->setFieldText(text);
    editor->saveAction();
    ASSERT_TRUE(settleUntil([&] { return nav->topViewController() == &screen; })) << text;
  }
  // Draws the window; kept in $KWL_SCREENSHOT_DIR when set. Its size in bytes.
  std::uintmax_t screenshot(const std::string& name) {
    // Twenty rounds of 0.05 s give one second of animation time. The predicate is never true, so
    // each round also pumps the run loop for its full 10 ms, about 200 ms in all, letting pending
    // work land before drawing.
    for (int i = 0; i < 20; ++i) {
      advanceSeconds(0.05);
      pumpUntil([] { return false; }, std::chrono::milliseconds(10));
    }
    window->layoutIfNeeded();
    ui::Renderer renderer(2);
    renderer.render(*window);
    const std::string png = dataRoot().path() + "/" + name;
    EXPECT_TRUE(renderer.writePng(png).ok());
    if (const char* keep = std::getenv("KWL_SCREENSHOT_DIR")) {
      EXPECT_TRUE(renderer.writePng(std::string(keep) + "/" + name).ok());
    }
    return std::filesystem::file_size(png);
  }
  // Searches the whole log for an exact match, so a message shown earlier in the test counts too.
  bool messageShown(const std::string& text) {
    for (const auto& record : ui::TopBarMessage::log()) {
      if (record.text == text) return true;
    }
    return false;
  }

  std::unique_ptr<kwlserver::ServerApp> server;
  std::unique_ptr<servertest::ApiClient> client;
  servertest::SignedInUser me;
  std::shared_ptr<ui::NavigationController> nav;
};

TEST_F(ProfileEditServerTest, EditsEveryFieldAndTheAvatarAndAFreshTabReadsThemBack) {
  auto tab = showTab();
  tab->editorAction();
  auto screen = std::dynamic_pointer_cast<KWLEditProfileViewController>(nav->viewControllers().back());
  ASSERT_TRUE(screen);
  // The screen has just been pushed and no run loop turn has passed, so its view is loaded by hand
  // before its buttons are used.
  screen->loadViewIfNeeded();

  save(*screen, screen->nameButton(), "Annika");
  save(*screen, screen->bioButton(), "I sing on Sundays");

  // A station number the server refuses: its message, and the editor stays with the text.
  auto editor = openEditor(*screen, screen->urlButton());
  ASSERT_TRUE(editor);
  // Breaks the rule twice, with a capital letter and a space, though its eight characters are
  // within the 4-25 range.
  editor->setFieldText("Ann 2024");
  editor->saveAction();
  ASSERT_TRUE(settleUntil([&] { return messageShown("直播台号只能包含4-25个小写英文字母和阿拉伯数字"); }));
  // Checked only after the message has appeared: before the reply, the editor would be on top
  // whatever the server decided.
  EXPECT_EQ(nav->topViewController(), editor.get());
  EXPECT_EQ(editor->fieldText(), "Ann 2024");
  EXPECT_TRUE(editor->saveButton().isEnabled());
  // The same editor is used again, which shows that a refusal leaves it fit for another try.
  editor->setFieldText("ann2024");
  editor->saveAction();
  ASSERT_TRUE(settleUntil([&] { return nav->topViewController() == screen.get(); }));

  save(*screen, screen->externalLinkBtn(), "https://ann.example/me");
  EXPECT_EQ(screen->externalLinkLabel().text(), "https://ann.example/me");
  EXPECT_EQ(screen->urlLabel().text(), "ann2024");

  // The avatar, uploaded as the picker sends it.
  const auto poster = kwlserver::ProfileOperations::posterJpeg({"x", "x", "", "", "", 0xff0000, 0x0000ff}, 64, 64);
  // Used here simply as a source of valid JPEG bytes, 64 by 64, so the test needs no picture file.
  ASSERT_TRUE(poster);
  bool uploaded = false;
  KWLNetworkingManager::postMultiRequestWithPath(
      "/api/v4/uploadAvatar", foundation::Value::object(), KWLUploadFile::withData(*poster),
      [&](const foundation::Value&) { uploaded = true; }, [&](const net::HttpError&) { ADD_FAILURE() << "upload failed"; },
      {});
  ASSERT_TRUE(settleUntil([&] { return uploaded; }));

  // Relaunched: a new tab reads everything from the server.
  auto fresh = showTab();
  const auto& user = fresh->user();
  ASSERT_TRUE(user);
  // Comparing with an optional makes a missing value fail the check without being dereferenced.
  EXPECT_EQ(user->userName(), std::optional<std::string>("Annika"));
  EXPECT_EQ(user->bio(), std::optional<std::string>("I sing on Sundays"));
  EXPECT_EQ(user->slug(), std::optional<std::string>("ann2024"));
  ASSERT_TRUE(user->externalLink());
  EXPECT_EQ(user->externalLink()->url(), std::optional<std::string>("https://ann.example/me"));
  ASSERT_TRUE(user->avatarURL());
  EXPECT_NE(user->avatarURL()->find("/uploads/photos/"), std::string::npos);
  auto& header = fresh->headerView();
  EXPECT_EQ(header.userNameLabel().text(), "Annika");
  EXPECT_NE(header.bioLabel().attributedText().text().find("I sing on Sundays"), std::string::npos);
  EXPECT_EQ(header.domainNameBtn().attributedTitleForState(ui::ControlStates::Normal)->text(), "台号 ann2024");
  EXPECT_NE(header.avatarImageView().imageURL().find("/uploads/photos/"), std::string::npos);

  // The station number is fixed once set.
  servertest::RequestOptions options;
  options.sessionKey = me.sessionKey;
  // other2024 is well formed, so the 400 can only come from a number being set already.
  const auto again = client->post("updateMe", {{"slug", "other2024"}}, options);
  EXPECT_EQ(again.status, 400) << again.text;
  const auto link = client->post("updateMe", {{"external_link", "http://https://ann.example"}}, options);
  EXPECT_EQ(link.status, 400) << link.text;
  const auto campaigns = client->post("getCampaigns", servertest::json::object(), options);
  ASSERT_EQ(campaigns.status, 200);
  // Without this, an empty list would let the loop below pass with nothing checked.
  EXPECT_FALSE(campaigns.data()["campaigns"].empty());
  // Each campaign's poster is served, the same picture every time; an unknown one is not.
  for (const auto& campaign : campaigns.data()["campaigns"]) {
    const std::string url = campaign.value("image_url", std::string());
    // Splits the address into server and path. For host/campaigns/a.jpg, at is 4: the client gets
    // host and the request gets /campaigns/a.jpg.
    const auto at = url.find("/campaigns/");
    ASSERT_NE(at, std::string::npos) << url;
    httplib::Client web(url.substr(0, at));
    const auto first = web.Get(url.substr(at)), second = web.Get(url.substr(at));
    ASSERT_TRUE(first && second) << url;
    EXPECT_EQ(first->status, 200) << url;
    EXPECT_EQ(first->get_header_value("Content-Type"), "image/jpeg");
    // A plain boolean check, so a mismatch doesn't print two JPEG bodies.
    EXPECT_TRUE(first->body == second->body);
    const auto poster = net::readImageHeader(first->body);
    ASSERT_TRUE(poster.ok()) << url;
    EXPECT_EQ(poster->width, 600);
    EXPECT_EQ(poster->height, 900);
    EXPECT_EQ(web.Get("/campaigns/no_such_campaign.jpg")->status, 404);
  }
}

TEST_F(ProfileEditServerTest, TheTabItsEditScreenEditorsAndAvatarScreenRenderInBothEditions) {
  servertest::RequestOptions options;
  options.sessionKey = me.sessionKey;
  // Seeds the profile through the API, one field per request, so the drawings don't depend on the
  // editors working.
  for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
           {"username", "Annika"}, {"bio", "周日唱歌，周三聊天"}, {"external_link", "https://ann.example/me"}}) {
    ASSERT_EQ(client->post("updateMe", {{key, value}}, options).status, 200);
  }
  for (const char* edition : {"com.qtx.qtx", "tv.zaruderadav"}) {
    const bool domestic = std::string(edition) == "com.qtx.qtx";
    // The local server checks the domestic edition's signatures only: the international
    // tab is drawn from the signed-in user as the server last sent it.
    useVariant(edition);
    if (!domestic) {
      KWLUtility::setCurrentUser(KWLBaseModel::objectWithKeyValues<KWLUser>(client->post("readMe", servertest::json::object(), options).data()["me"]));
    }
    auto tab = showTab(domestic);
    const std::string suffix = std::string("-") + edition + ".png";
    // The domestic edition has the eligibility section; the international one not.
    ASSERT_GE(tab->dataSourceArray().size(), 2u);
    // Comparing with domestic checks both directions: the title must be there in one edition and
    // absent in the other.
    EXPECT_EQ(tab->dataSourceArray()[1][0]->titleLabelText() == "开播资格", domestic);
    // A blank window compresses to very little, so the size floor catches a screen that drew
    // nothing.
    EXPECT_GT(screenshot("profile-tab" + suffix), 10000u);
    if (!domestic) continue;
    tab->editorAction();
    auto screen = std::dynamic_pointer_cast<KWLEditProfileViewController>(nav->viewControllers().back());
    ASSERT_TRUE(screen);
    EXPECT_GT(screenshot("profile-edit-screen.png"), 10000u);
    const std::pair<ui::Button*, const char*> rows[] = {{&screen->nameButton(), "name"},
                                                        {&screen->bioButton(), "bio"},
                                                        {&screen->urlButton(), "slug"},
                                                        {&screen->externalLinkBtn(), "link"}};
    for (const auto& [row, name] : rows) {
      auto editor = openEditor(*screen, *row);
      ASSERT_TRUE(editor);
      EXPECT_GT(screenshot(std::string("profile-editor-") + name + ".png"), 5000u);
      // Returns to the edit screen at once, so the next row's editor is pushed from the same
      // place.
      nav->popViewController(false);
    }
    auto avatar = std::make_shared<KWLAvatarViewController>(KWLUtility::currentUser());
    nav->presentViewController(avatar, false);
    EXPECT_TRUE(avatar->changeButton());
    EXPECT_GT(screenshot("profile-avatar-screen.png"), 3000u);
    avatar->dismissViewController(false);
  }
  // The loop ends on the international edition, so the domestic one is put back.
  useVariant("com.qtx.qtx");
}

TEST_F(ProfileEditServerTest, TheServerChecksTheStationNumberAndLinkForms) {
  servertest::RequestOptions options;
  options.sessionKey = me.sessionKey;
  // The order of the slug rows matters. Malformed ones come first, while no number is set; ann2024
  // is then accepted, accepted again unchanged, and bob2024 is refused because the number is now
  // fixed.
  const struct {
    const char* key;
    const char* value;
    int status;
  } rows[] = {
      {"external_link", "https://ann.example/me", 200}, {"external_link", "HTTP://ann.example", 200},
      {"external_link", "", 200},                         {"external_link", "http://https://ann.example", 400},
      {"external_link", "ftp://ann.example", 400},        {"external_link", "javascript:alert(1)", 400},
      {"external_link", "https://ann example.com", 400}, {"external_link", "https://", 400},
      {"slug", "abc", 400},                               {"slug", "Ann2024", 400},
      {"slug", " ann2024", 400},                          {"slug", "aaaaaaaaaaaaaaaaaaaaaaaaaa", 400},
      {"slug", "ann2024", 200},                           {"slug", "ann2024", 200},
      {"slug", "bob2024", 400},
  };
  for (const auto& row : rows) {
    const auto reply = client->post("updateMe", {{row.key, row.value}}, options);
    // The brackets make empty values and leading spaces visible in a failure.
    EXPECT_EQ(reply.status, row.status) << row.key << " [" << row.value << "] " << reply.text;
    if (row.status == 400) {
      EXPECT_FALSE(reply.errorMessage().empty()) << reply.text;
    }
  }
  // Another user may not take a station number already in use.
  const auto other = servertest::signInWithFixedCode(*client, "13900000072", servertest::kFixedSmsCode);
  servertest::RequestOptions otherOptions;
  otherOptions.sessionKey = other.sessionKey;
  EXPECT_EQ(client->post("updateMe", {{"slug", "ann2024"}}, otherOptions).status, 400);
  // The same text was refused for the first user, so that refusal was about the account and did
  // not reserve the number.
  EXPECT_EQ(client->post("updateMe", {{"slug", "bob2024"}}, otherOptions).status, 200);
  // resetLocation answers with the user.
  const auto reset = client->post("resetLocation", servertest::json::object(), options);
  ASSERT_EQ(reset.status, 200) << reset.text;
  EXPECT_EQ(reset.data()["me"]["id"], me.id);
}

}  // namespace
}  // namespace kwltest
