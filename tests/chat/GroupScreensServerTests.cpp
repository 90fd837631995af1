// The group screens against kwl-server: the owner's settings, renaming, the member list with
// the owner's removal, the follower picker marking members and adding the chosen, and the
// leave sheet (dissolve for the owner, leave for a member) with the server's outcome shown.
// Pictures are kept under KWL_SCREENSHOT_DIR.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <tuple>

#include "platform/foundation/Json.h"

#include "app/core/KWLShellHooks.h"
#include "app/core/KWLUtility.h"
#include "chat/KWLChatCells.h"
#include "chat/KWLChatListViewController.h"
#include "chat/KWLChatMessageViewController.h"
#include "chat/KWLChatTextView.h"
#include "chat/KWLChatVCTextField.h"
#include "chat/KWLConversationModel.h"
#include "chat/KWLEaseSDKHelper.h"
#include "chat/KWLFollowerSelectViewController.h"
#include "chat/KWLGroupMemberCards.h"
#include "chat/KWLGroupMembersViewController.h"
#include "chat/KWLGroupRenameViewController.h"
#include "chat/KWLGroupSettingsViewController.h"
#include "models/app/KWLUser.h"
#include "models/chat/KWLChatGroup.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/LocalImClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "server/app/ServerApp.h"
#include "server/xmpp/ChatService.h"
#include "settings/KWLSettingsCell.h"
#include "settings/KWLSettingsSwitchCell.h"
#include "tests/app/AppUiTestSupport.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/support/FakeApiServer.h"

using foundation::Value;

namespace kwltest {
namespace {

// Falls back to a bare one-to-one conversation carrying nothing but `id` when the shared messaging
// client holds none. A stored conversation replaces it whole, so its ext and messages come along.
// The controller is returned without its view loaded; the caller puts it into a navigation
// controller and calls loadViewIfNeeded().
std::shared_ptr<KWLChatMessageViewController> openChat(const std::string& id) {
  services::ImConversation conversation;
  conversation.conversationId = id;
  conversation.type = services::ImChatType::Chat;
  for (auto& c : services::ImClient::shared()->conversations()) {
    if (c.conversationId == id) conversation = c;
  }
  auto chat = std::make_shared<KWLChatMessageViewController>();
  chat->chatMessageControllerInitwithConversation(std::make_shared<KWLConversationModel>(conversation));
  return chat;
}

// Reads foundation::Clock instead of the system clock, so that the in-process server, the API
// client and the message timestamps built here all follow the clock the app itself runs on.
std::int64_t wallMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             foundation::Clock::current().wallNow().time_since_epoch())
      .count();
}

// Runs a real server inside the test process and points the app's configuration at it. The server
// starts with a group "Team" owned by a, with b and c as members; d has an account but is outside
// the group. Tests act through the app's screens as one signed-in user and use call() to play the
// other people or to check what the server holds.
class GroupScreensTest : public AppUiTest {
 protected:
  // The server runs its messaging server (Prosody) too.
  virtual bool withChat() const { return false; }
  // The order matters: the server has to be started before its origin goes into the app's
  // configuration file, the accounts must exist before the group is made from their ids, and the
  // messaging client is put in place last, once the group is known. A failed ASSERT leaves this
  // method early and the test body is then not run.
  void SetUp() override {
    AppUiTest::SetUp();
    auto options = servertest::inProcessOptions(dataRoot().path() + "/server", [] { return wallMs(); });
    options.startIngest = false;
    options.startChat = withChat();
    // The gift test counts on this opening balance: it expects 1000 bars after the refused gifts
    // and 1000 less the price after the accepted one.
    options.config.initialBars = 1000;
    server = std::make_unique<kwlserver::ServerApp>(options);
    std::string error;
    ASSERT_TRUE(server->start(&error)) << error;
    client = std::make_unique<servertest::ApiClient>(server->origin(), [] { return wallMs(); });
    const std::string path = dataRoot().path() + "/server-config.json";
    ASSERT_TRUE(foundation::writeFileAtomically(path, servertest::clientConfigurationFor(server->origin())).ok());
    useConfiguration(path);
    // The names are checked later as the screens show them: "Anna" is the owner name that many
    // tests wait for as the sign that a group read has arrived.
    a = person("13900000081", "Anna");
    b = person("13900000082", "Bert");
    c = person("13900000083", "Cleo");
    d = person("13900000084", "Dora");
    // Following b, c and d gives a's follower picker its three rows, and is why a text from a to b
    // carries is_following 1. d is followed but left out of the group below, so the picker has one
    // person who can be chosen.
    for (const auto* who : {&b, &c, &d}) ASSERT_EQ(call(a, "followUser", {{"user_id", who->id}}).status, 200);
    const auto made = call(a, "createConversation", {{"user_ids", {b.id, c.id}}, {"name", "Team"}});
    ASSERT_EQ(made.status, 200) << made.text;
    // The server's numeric id. The messaging side names the same group "g" followed by this
    // number, so 12 becomes "g12"; the tests build that string wherever they touch the messaging
    // client.
    groupId = made.data()["conversation"]["id"];
    im = std::make_shared<services::LocalImClient>(dataRoot().path() + "/im.sqlite", Value::object());
    ASSERT_TRUE(im->initialize({"org#app", "", false}).ok());
    // The screens reach messaging through ImClient::shared(), so the test's client has to be
    // installed before any screen or helper is used. It keeps its data in a file below this test's
    // own data root.
    services::ImClient::setShared(im);
    // The helper is reached through a shared instance, so what it holds about groups is dropped
    // here to keep one test from depending on the one before it.
    KWLEaseSDKHelper::shareHelper().forgetGroups();
  }
  // GoogleTest calls this also when SetUp failed or skipped, which is why the server is tested for
  // null. The shared client and the signed-in user are cleared while the server still runs, and
  // the base class is torn down last.
  void TearDown() override {
    for (const auto& alert : ui::Application::shared().visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
    services::ImClient::resetShared();
    KWLUtility::clearUser();
    if (server) server->stop();
    AppUiTest::TearDown();
  }

  // The server's "fetch_group" command for `group`, as the messaging client hands it over.
  void deliverGroupRefresh(const std::string& id, const std::string& group) {
    // Tests pass a fresh message id for each refresh. The ASSERT at the end returns from this
    // helper alone; the calling test goes on, with the failure recorded.
    services::ImMessage m;
    m.messageId = id;
    m.conversationId = group;
    m.chatType = services::ImChatType::GroupChat;
    m.from = "system";
    m.bodyType = services::ImMessageBodyType::Command;
    m.body = "fetch_group";
    m.fromServer = true;
    ASSERT_TRUE(im->deliverEvent({services::ImEventType::MessagesReceived, {m}}).ok());
  }
  // Signs in by phone number with the fixed SMS code, then sets the user name in a second request.
  // It checks with EXPECT because GoogleTest's ASSERT macros need a function returning void.
  servertest::SignedInUser person(const std::string& line, const std::string& name) {
    auto who = servertest::signInWithFixedCode(*client, line, servertest::kFixedSmsCode);
    EXPECT_EQ(call(who, "updateMe", {{"username", name}}).status, 200);
    return who;
  }
  // Sends one request as `who`: the session key travels with each call, so a single client can
  // speak for all four people in turn. An omitted body is a JSON null and is sent as an empty
  // object. Nothing is checked here; the caller looks at status or errorCode().
  servertest::Reply call(const servertest::SignedInUser& who, const std::string& op, servertest::json body = {}) {
    servertest::RequestOptions options;
    options.sessionKey = who.sessionKey;
    return client->post(op, body.is_null() ? servertest::json::object() : std::move(body), options);
  }
  // Signs the person in to the app alone, reusing the session key the server gave to person(). The
  // messaging client has its own login, which tests call separately when they need messages or
  // stored conversations.
  void signInApp(const servertest::SignedInUser& who, const std::string& name) {
    auto user = std::make_shared<KWLUser>();
    user->setUserID(who.id);
    user->setUserName(name);
    KWLUtility::loginSuccess(user, who.sessionKey);
    KWLUtility::setCurrentUser(user);
  }
  // b signed in on this device, holding the group (as "Team") with a's "hello team" in it.
  void bertHasTheGroupWithAnnasText() {
    // Made of ASSERTs in a void method, so callers wrap it in ASSERT_NO_FATAL_FAILURE; otherwise a
    // failure here would not stop the test that called it.
    signInApp(b, "Bert");
    ASSERT_TRUE(im->login(std::to_string(b.id), "pw").ok());
    KWLEaseSDKHelper::shareHelper().chatApplicationDidFinishLaunchingWithOptions(Value::object());
    const std::string room = "g" + std::to_string(groupId);
    // The group's data is stored before its first message arrives, so the message lands in a
    // conversation that already has a title and an owner. Title "Team" and noDisturb 0 are
    // starting values that the refresh test later sees replaced by the server's.
    ASSERT_TRUE(im->saveConversationExt(room, services::ImChatType::GroupChat,
                                        {{"type", "group"}, {"conversation_id", groupId}, {"owner_user_id", a.id},
                                         {"conversation_title", "Team"}, {"avatar_urls", Value::array()},
                                         {"noDisturb", 0}})
                    .ok());
    services::ImMessage said;
    said.messageId = "said";
    said.conversationId = room;
    said.chatType = services::ImChatType::GroupChat;
    said.from = std::to_string(a.id);
    said.body = "hello team";
    said.timestampMs = wallMs();
    ASSERT_TRUE(im->deliverEvent({services::ImEventType::MessagesReceived, {said}}).ok());
  }
  // Builds the screen from a conversation with an id and a type but no ext, so the name, owner and
  // member count have to come from the server. It returns without waiting for that read; callers
  // pump until isOwner() or ownerName() shows that it has arrived.
  std::shared_ptr<KWLGroupSettingsViewController> openSettings() {
    services::ImConversation conversation;
    conversation.conversationId = "g" + std::to_string(groupId);
    conversation.type = services::ImChatType::GroupChat;
    auto settings = KWLGroupSettingsViewController::create(std::make_shared<KWLConversationModel>(conversation));
    navigation = std::make_shared<ui::NavigationController>(settings);
    window->setRootViewController(navigation);
    window->layoutIfNeeded();
    return settings;
  }
  // Lays the table out first so that a pending reload is applied before the cell is fetched. A
  // missing row, or a cell of another class, gives "<no cell>", which turns into a readable
  // mismatch instead of a null dereference.
  std::string detail(KWLGroupSettingsViewController& s, ui::IndexPath path) {
    s.tableView().layoutIfNeeded();
    auto cell = std::dynamic_pointer_cast<KWLSettingsCell>(s.tableView().cellForRow(path));
    return cell ? cell->detailLabel().text() : std::string("<no cell>");
  }
  // Moves the clock on by a second and lays out again before drawing, so timed changes due within
  // that second are in the picture. The image goes into the test's data root in any case; a second
  // copy is written when KWL_SCREENSHOT_DIR is set, and that folder is created if need be.
  void keepScreenshot(const std::string& name) {
    advanceSeconds(1);
    window->layoutIfNeeded();
    ui::Renderer renderer(2);
    renderer.render(*window);
    const std::string png = dataRoot().path() + "/" + name;
    ASSERT_TRUE(renderer.writePng(png).ok());
    EXPECT_GT(std::filesystem::file_size(png), 4000u) << "more than a blank screen";
    if (const char* keep = std::getenv("KWL_SCREENSHOT_DIR")) {
      std::filesystem::create_directories(keep);
      ASSERT_TRUE(renderer.writePng(std::string(keep) + "/" + name).ok());
    }
  }
  // Asks the server, not the screen, and asks as the owner, so it works while a is still in the
  // group. The ids are sorted; the tests compare them with lists written in sign-up order, which
  // relies on ids growing as SetUp creates the accounts.
  std::vector<std::int64_t> memberIds() {
    std::vector<std::int64_t> ids;
    const auto reply = call(a, "getAllConversationUserIds", {{"conversation_id", groupId}});
    const auto data = reply.data();
    for (const auto& id : data["user_ids"]) {
      ids.push_back(id.get<std::int64_t>());
    }
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  std::unique_ptr<kwlserver::ServerApp> server;
  std::unique_ptr<servertest::ApiClient> client;
  // a owns the group, b and c are its members, d is the outsider. The tests rely on these roles
  // throughout.
  servertest::SignedInUser a, b, c, d;
  std::int64_t groupId = 0;
  std::shared_ptr<services::LocalImClient> im;
  // Holds the current root and with it the screens on its stack. Tests look at
  // viewControllers().back() to see which screen a tap opened, and replace this controller when
  // they open another root.
  std::shared_ptr<ui::NavigationController> navigation;
};

// One long walk through the owner's screens, where each step starts from the state the last one
// left. The member count goes 3, 4 with d added, 3 with c removed, 2 with d removed elsewhere, and
// then the group is dissolved. Moving or dropping a step changes the numbers expected after it.
TEST_F(GroupScreensTest, TheOwnerRenamesAddsThroughThePickerRemovesAMemberAndDissolves) {
  signInApp(a, "Anna");
  auto settings = openSettings();
  // The conversation given to the screen names no owner, so this turns true once the group read
  // has come back; the checks below depend on it.
  ASSERT_TRUE(pumpUntil([&] { return settings->isOwner(); }));
  EXPECT_EQ(settings->ownerName(), "Anna");
  // Section 2 has the member count in row 0 and, for the owner, the row that opens the picker in
  // row 1. A plain member gets row 0 alone.
  EXPECT_EQ(settings->tableView().numberOfRows(2), 2) << "the owner of an ordinary group adds members";
  EXPECT_EQ(detail(*settings, {0, 0}), "Team");
  EXPECT_EQ(detail(*settings, {2, 0}), "3");
  keepScreenshot("group-settings.png");

  // Rename: blanks at the ends do not count; one character is refused without a request.
  settings->didSelectRow(settings->tableView(), {0, 0});
  auto rename = std::dynamic_pointer_cast<KWLGroupRenameViewController>(navigation->viewControllers().back());
  ASSERT_TRUE(rename);
  rename->loadViewIfNeeded();
  // Trimmed, this is the single character "X", below the minimum of 2 that the alert's text states
  // (a group name has 2 to 20 characters). Counted with its blanks it would be 5 long and pass.
  rename->groupnameTextField().setText("  X  ");
  rename->saveAction();
  ASSERT_TRUE(rename->alert() && rename->alert()->isVisible());
  EXPECT_EQ(rename->alert()->title(), "群名应在2-20个字之间");
  rename->alert()->dismissWithClickedButtonIndex(0, false);
  rename->groupnameTextField().setText(" Crew ");
  rename->saveAction();
  // The rename screen closes itself once the server has agreed, so the settings coming back to the
  // top is the sign to wait for. Only then are the cell, the model and the server's own copy, read
  // as b, compared with the trimmed "Crew".
  ASSERT_TRUE(pumpUntil([&] { return navigation->viewControllers().back() == settings; }));
  EXPECT_EQ(detail(*settings, {0, 0}), "Crew");
  EXPECT_EQ(settings->conversationModel()->conGroupName(), "Crew");
  EXPECT_EQ(call(b, "readConversation", {{"conversation_id", groupId}}).data()["conversation"]["name"], "Crew");

  // The picker: members marked and not choosable; the chosen one is added.
  settings->didSelectRow(settings->tableView(), {2, 1});
  auto picker = std::dynamic_pointer_cast<KWLFollowerSelectViewController>(navigation->viewControllers().back());
  ASSERT_TRUE(picker);
  window->layoutIfNeeded();
  auto& list = picker->followerTable();
  // The three people a follows: b, c and d. The owner is not among them.
  ASSERT_TRUE(pumpUntil([&] { return list.peopleArray().size() == 3; }));
  for (const auto& row : list.peopleArray()) {
    // Of b, c and d only d is outside the group, so b and c come marked and locked while d comes
    // unmarked and free to choose.
    const bool member = *row->user->userID() != d.id;
    EXPECT_EQ(row->bSelected, member) << *row->user->userName();
    EXPECT_EQ(row->bSelectedEnable, !member) << *row->user->userName();
  }
  // Taps every row, members included. The taps on b and c must change nothing, which leaves d as
  // the one entry in selectedArray().
  for (long i = 0; i < 3; ++i) list.didSelectRow(list, {0, i});
  ASSERT_EQ(list.selectedArray().size(), 1u) << "only the one who is not a member is chosen";
  EXPECT_EQ(*list.selectedArray()[0]->user->userID(), d.id);
  // A search lists the chosen user first and once.
  picker->searchBar().setText("Dora");
  // Setting the text does not stand for typing by itself here; the EditingChanged event is sent
  // explicitly to start the search, and again below to end it with an empty text.
  picker->searchBar().sendActionsForControlEvents(ui::ControlEvent::EditingChanged);
  ASSERT_TRUE(pumpUntil([&] { return list.isSearch(); }));
  // "Dora" matches d, who is already chosen. One row means the chosen entry and the server's hit
  // were merged, and its mark shows that the choice survived the search.
  ASSERT_EQ(list.searchArray().size(), 1u);
  EXPECT_TRUE(list.searchArray()[0]->bSelected);
  picker->searchBar().setText("");
  picker->searchBar().sendActionsForControlEvents(ui::ControlEvent::EditingChanged);
  // Waits for both conditions: search mode has ended and the full list of three is back, so the
  // picture and confirm() work on the normal list.
  ASSERT_TRUE(pumpUntil([&] { return !list.isSearch() && list.peopleArray().size() == 3; }));
  window->layoutIfNeeded();
  keepScreenshot("follower-picker.png");
  picker->confirm();
  // Three members plus d. The model's count is what the settings screen holds; the server's list
  // is checked separately on the next line.
  ASSERT_TRUE(pumpUntil([&] { return settings->conversationModel()->conNumbers() == 4; }));
  EXPECT_EQ(memberIds(), (std::vector<std::int64_t>{a.id, b.id, c.id, d.id}));
  EXPECT_EQ(navigation->viewControllers().back(), settings);

  // Members: the owner's own row cannot be removed; another's goes once the server agreed.
  settings->didSelectRow(settings->tableView(), {2, 0});
  auto members = std::dynamic_pointer_cast<KWLGroupMembersViewController>(navigation->viewControllers().back());
  ASSERT_TRUE(members);
  window->layoutIfNeeded();
  ASSERT_TRUE(pumpUntil([&] { return members->peopleArray().size() == 4; }));
  keepScreenshot("group-members.png");
  // The order of the rows is not assumed: both rows are found by user id, and -1 stands for not
  // found, which the two ASSERT_GE lines turn into a failure before the index is used.
  long owner = -1, cleo = -1;
  for (long i = 0; i < 4; ++i) {
    const auto id = *members->peopleArray()[static_cast<std::size_t>(i)]->user->userID();
    if (id == a.id) owner = i;
    if (id == c.id) cleo = i;
  }
  ASSERT_GE(owner, 0);
  ASSERT_GE(cleo, 0);
  // A tap on a member opens the card that knows the group and its owner.
  std::vector<std::tuple<std::int64_t, std::optional<std::int64_t>, std::optional<std::int64_t>>> cards;
  // The hook writes to a local vector by reference, so it is taken out again right after the tap.
  // The tap's effect is checked without pumping, which means the hook has to be called during
  // didSelectRow itself.
  KWLShellHooks::setShowGroupProfileCard(
      [&](std::shared_ptr<KWLUser> user, std::optional<std::int64_t> ownerID, std::optional<std::int64_t> conversationID) {
        cards.emplace_back(user ? user->userID().value_or(0) : 0, ownerID, conversationID);
      });
  members->didSelectRow(members->tableView(), {0, cleo});
  KWLShellHooks::setShowGroupProfileCard(nullptr);
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_EQ(cards[0], std::make_tuple(c.id, std::optional<std::int64_t>(a.id), std::optional<std::int64_t>(groupId)));
  EXPECT_FALSE(members->canRemoveRow(owner));
  // Called on the owner's row on purpose although canRemoveRow() says no. It has to leave the list
  // alone: the row numbers found above are used again on the next line, and the member count ends
  // at 3, not 2.
  members->removeMemberAt(owner);
  members->removeMemberAt(cleo);
  ASSERT_TRUE(pumpUntil([&] { return members->peopleArray().size() == 3; }));
  EXPECT_EQ(memberIds(), (std::vector<std::int64_t>{a.id, b.id, d.id}));
  // The profile card's removal notice concerns only the group it names.
  auto& center = foundation::NotificationCenter::defaultCenter();
  // cvsID is the numeric conversation id. With groupId + 1 the notice is about another group and
  // the three rows stay; with groupId the row of b goes at once, without a pump in between.
  center.post("KWLChatRemoveUserFromPCardNotification", nullptr, Value{{"userID", b.id}, {"cvsID", groupId + 1}});
  EXPECT_EQ(members->peopleArray().size(), 3u);
  // This notice takes b's row off the screen without asking the server to remove anybody. The
  // server still has a, b and d, which is why the settings show 3 again after the pop while the
  // member list had shown 2.
  center.post("KWLChatRemoveUserFromPCardNotification", nullptr, Value{{"userID", b.id}, {"cvsID", groupId}});
  EXPECT_EQ(members->peopleArray().size(), 2u);
  navigation->popViewController(false);
  // Back on the settings, the count is the server's (the card's notice removed nobody there).
  ASSERT_TRUE(pumpUntil([&] { return detail(*settings, {2, 0}) == "3"; })) << detail(*settings, {2, 0});
  keepScreenshot("group-settings-after-removal.png");
  // A change made elsewhere (another device of the owner) shows once the group is said to have changed.
  ASSERT_EQ(call(a, "removeUserFromConversation", {{"conversation_id", groupId}, {"user_id", d.id}}).status, 200);
  center.post(KWLChatGroupSettingUpdateNotification, nullptr, Value{{"group_id", "g" + std::to_string(groupId)}});
  ASSERT_TRUE(pumpUntil([&] { return detail(*settings, {2, 0}) == "2"; })) << detail(*settings, {2, 0});

  // Dissolving: the sheet names it; on success the lists are told to drop the group.
  std::vector<std::string> removed;
  auto token = foundation::NotificationCenter::defaultCenter().addObserver(
      KWLChatRemoveGroupFromYunbaNotification, [&](const foundation::Notification& n) {
        removed.push_back(n.userInfo().value("group_id", ""));
      });
  settings->didSelectRow(settings->tableView(), {3, 0});
  ASSERT_TRUE(settings->leaveSheet());
  // The title means "leave and dissolve", the owner's wording; a member's sheet has a different
  // one.
  EXPECT_EQ(settings->leaveSheet()->buttonTitleAtIndex(0), "退出并解散");
  ASSERT_TRUE(settings->leaveSheet()->tapButtonAtIndex(0));
  // The screen is busy from the tap until the server's answer, so the group must not be reported
  // as dropped before that.
  EXPECT_TRUE(settings->busy());
  ASSERT_TRUE(pumpUntil([&] { return !removed.empty(); }));
  EXPECT_EQ(removed[0], "g" + std::to_string(groupId));
  EXPECT_FALSE(settings->busy());
  // Asked as b, a member until now: the group is gone for everybody, not merely left by its owner.
  EXPECT_EQ(call(b, "readConversation", {{"conversation_id", groupId}}).errorCode(), "not_found");
}

// The same fixture with the messaging server running behind the API server. SetUp() in the base
// class calls withChat() as a virtual method at run time, so the override below is enough to
// switch it on.
class GroupScreensWithChatTest : public GroupScreensTest {
 protected:
  void SetUp() override {
    // Checked before the base SetUp, so nothing has been started when the test is skipped.
    if (access("/usr/bin/prosody", X_OK) != 0) KWL_SKIP_WITHOUT_PEER("prosody is not installed");
    GroupScreensTest::SetUp();
  }
  bool withChat() const override { return true; }
};

// The messaging server stops answering: a removal and a dissolution the server made all the
// same show as done (the member's row goes, the lists drop the group), their rooms to follow.
TEST_F(GroupScreensWithChatTest, ChangesMadeWhileTheMessagingServerIsSlowShowAsDone) {
  // The bridge between the two servers has to be up before the messaging server is paused;
  // otherwise the test would watch a start that failed instead of a server that went quiet.
  ASSERT_TRUE(pumpUntil([&] { return server->chat()->bridgeReady(); }, std::chrono::seconds(30)));
  signInApp(a, "Anna");
  auto settings = openSettings();
  ASSERT_TRUE(pumpUntil([&] { return settings->isOwner(); }));
  settings->didSelectRow(settings->tableView(), {2, 0});
  auto members = std::dynamic_pointer_cast<KWLGroupMembersViewController>(navigation->viewControllers().back());
  ASSERT_TRUE(members);
  window->layoutIfNeeded();
  ASSERT_TRUE(pumpUntil([&] { return members->peopleArray().size() == 3; }));
  long cleo = -1;
  for (long i = 0; i < 3; ++i) {
    if (*members->peopleArray()[static_cast<std::size_t>(i)]->user->userID() == c.id) cleo = i;
  }
  ASSERT_GE(cleo, 0);
  // SIGSTOP suspends the process without ending it, so its connections stay open and simply get no
  // reply. Killing it would instead close them, which is a different case for the API server.
  const int pid = server->chat()->prosodyPid();
  ASSERT_EQ(kill(pid, SIGSTOP), 0);
  members->removeMemberAt(cleo);
  // The result is kept in a variable and checked after SIGCONT. An ASSERT between the two signals
  // would leave the test with the messaging server still suspended while TearDown tries to stop
  // it.
  const bool removedRow = pumpUntil([&] { return members->peopleArray().size() == 2; }, std::chrono::seconds(20));
  navigation->popViewController(false);
  std::vector<std::string> dropped;
  auto token = foundation::NotificationCenter::defaultCenter().addObserver(
      KWLChatRemoveGroupFromYunbaNotification,
      [&](const foundation::Notification& n) { dropped.push_back(n.userInfo().value("group_id", "")); });
  settings->didSelectRow(settings->tableView(), {3, 0});
  bool dissolved = false;
  if (settings->leaveSheet() && settings->leaveSheet()->tapButtonAtIndex(0)) {
    // An end of busy() alone could also mean a refusal, so the notice that the group was dropped
    // is required as well. A missing sheet or an untapped button leaves `dissolved` false and
    // fails the check below without ending the test early.
    dissolved = pumpUntil([&] { return !settings->busy(); }, std::chrono::seconds(20)) && !dropped.empty();
  }
  kill(pid, SIGCONT);
  EXPECT_TRUE(removedRow) << "the removal shows as done";
  EXPECT_TRUE(dissolved) << "the dissolution shows as done";
  EXPECT_EQ(call(b, "readConversation", {{"conversation_id", groupId}}).errorCode(), "not_found");
}

TEST_F(GroupScreensTest, AMemberSeesNoOwnerRowsLeavesAndIsToldWhenTheServerRefuses) {
  signInApp(b, "Bert");
  auto settings = openSettings();
  // Waits for the owner's name because isOwner() is false for a member both before and after the
  // read, and so cannot tell whether the read has come back.
  ASSERT_TRUE(pumpUntil([&] { return settings->ownerName() == "Anna"; }));
  EXPECT_FALSE(settings->isOwner());
  EXPECT_EQ(settings->tableView().numberOfRows(2), 1);
  settings->didSelectRow(settings->tableView(), {0, 0});
  // Checked right after the tap: the settings screen is still on top, so no rename screen was
  // pushed.
  EXPECT_EQ(navigation->viewControllers().back(), settings) << "a member cannot rename";

  // The group is dissolved meanwhile: leaving fails, the error shows, nothing is dropped.
  ASSERT_EQ(call(a, "deleteConversation", {{"conversation_id", groupId}}).status, 200);
  std::vector<std::string> removed;
  auto token = foundation::NotificationCenter::defaultCenter().addObserver(
      KWLChatRemoveGroupFromYunbaNotification,
      [&](const foundation::Notification& n) { removed.push_back(n.userInfo().value("group_id", "")); });
  settings->didSelectRow(settings->tableView(), {3, 0});
  // The title means "leave the group"; a member is not offered to dissolve it.
  EXPECT_EQ(settings->leaveSheet()->buttonTitleAtIndex(0), "退群");
  ASSERT_TRUE(settings->leaveSheet()->tapButtonAtIndex(0));
  // Waiting for busy() to end comes first, since an empty `removed` proves nothing while the
  // request is still on its way.
  ASSERT_TRUE(pumpUntil([&] { return !settings->busy(); }));
  EXPECT_TRUE(removed.empty());
  EXPECT_EQ(call(c, "leaveConversation", {{"conversation_id", groupId}, {"block_user", false}}).errorCode(), "not_found");
}

// The group's message switch: the server keeps the member's no-disturb first, and only then
// are the group's pushes ignored (or received again) in the messaging client's store; the
// switch keeps the state the server agreed to, also when the screen's first group read
// crosses the change (answered before it, with the old state), and the screen opened again
// from the store shows it; a refusal turns the switch back and leaves the pushes alone.
TEST_F(GroupScreensTest, TheMessageSwitchMutesTheGroupOnTheServerThenItsPushes) {
  KWLEaseSDKHelper::shareHelper().chatApplicationDidFinishLaunchingWithOptions(Value::object());
  const std::string imGroup = "g" + std::to_string(groupId);
  // Reads the user's own setting from their conversation list. It gives nullopt when the group is
  // not in that list, which keeps "not a member" apart from a stored 0.
  const auto serverNoDisturb = [&](const servertest::SignedInUser& who) -> std::optional<std::int64_t> {
    const auto reply = call(who, "getConversations");
    for (const auto& c : reply.data()["conversations"]) {
      if (c["id"] == groupId) return c["member_settings_json"]["no_disturb"].get<std::int64_t>();
    }
    return std::nullopt;
  };
  // Section 1, row 0 holds the message switch. The cell is fetched anew for each check, because a
  // reload after the group read may have put another cell in that place.
  const auto switchCell = [](KWLGroupSettingsViewController& settings) {
    settings.tableView().layoutIfNeeded();
    return std::dynamic_pointer_cast<KWLSettingsSwitchCell>(settings.tableView().cellForRow({1, 0}));
  };
  struct Row {
    // The switch and no-disturb run opposite ways: `on` is the position the user flips to, and
    // switch off means no_disturb 1 and pushes ignored. So on = false goes with ignoredAfter =
    // true and serverAfter = 1. An empty serverAfter marks a row where the server refuses.
    const char* name;
    servertest::SignedInUser* who;
    bool on;
    bool whileReading;  // flipped while the screen's first group read is under way
    bool ignoredAfter;
    std::optional<std::int64_t> serverAfter;
  };
  // The rows are not independent: the second needs the server to hold b's mute from the first, or
  // turning it on again would change nothing. c and d each start from a state no earlier row has
  // touched.
  Row rows[] = {
      {"a member mutes the group while the screen reads it", &b, false, true, true, 1},
      {"and hears it again once the screen has read it", &b, true, false, false, 0},
      {"a member mutes it once the screen has read it", &c, false, false, true, 1},
      {"someone who is not a member is refused", &d, false, true, false, std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    signInApp(*row.who, "who");
    // The messaging login follows the app's user in every row, and the logout at the end of the
    // loop lets the next row log in as someone else on the same client.
    ASSERT_TRUE(im->login(std::to_string(row.who->id), "pw").ok());
    services::ImConversation conversation;
    conversation.conversationId = imGroup;
    conversation.type = services::ImChatType::GroupChat;
    // The screen starts opposite to the flip. For on = false, noDisturb is 0 and the switch shows
    // on; for on = true, it is 1 and the switch shows off. The ASSERT_NE below confirms this,
    // since flipping to the position already shown would test nothing.
    conversation.ext = {{"type", "group"}, {"conversation_id", groupId}, {"noDisturb", row.on ? 1 : 0}};
    auto settings = KWLGroupSettingsViewController::create(std::make_shared<KWLConversationModel>(conversation));
    navigation = std::make_shared<ui::NavigationController>(settings);
    window->setRootViewController(navigation);
    window->layoutIfNeeded();
    // A row with whileReading goes straight on, so its change is sent while the first read may
    // still be unanswered. The others wait for the owner's name, which arrives with that read.
    if (!row.whileReading) {
      ASSERT_TRUE(pumpUntil([&] { return settings->ownerName() == "Anna"; }));
    }
    auto cell = switchCell(*settings);
    ASSERT_TRUE(cell);
    ASSERT_NE(cell->aSwitch().isOn(), row.on);
    // Sets the position and then calls the cell's handler, as a user's flip would; the handler is
    // what sends the change.
    cell->aSwitch().setOn(row.on);
    cell->switchValueChanged();
    if (row.serverAfter) {
      // Both waits are needed in either order of answers: the push flag shows that the change was
      // agreed to, the owner's name that the group read is in. Draining the queue then lets late
      // work run, so that a switch turned back by the old read would be seen below.
      ASSERT_TRUE(pumpUntil([&] { return im->isGroupPushIgnored(imGroup) == row.ignoredAfter; }));
      ASSERT_TRUE(pumpUntil([&] { return settings->ownerName() == "Anna"; }));
      drainMainQueue();
      EXPECT_EQ(serverNoDisturb(*row.who), row.serverAfter);
      cell = switchCell(*settings);
      ASSERT_TRUE(cell);
      EXPECT_EQ(cell->aSwitch().isOn(), row.on);
      EXPECT_EQ(settings->conversationModel()->blackListed(), !row.on);
      // Opened again, as the chat screen does: from the messaging client's store, then read.
      services::ImConversation stored;
      // When the group is not in the store, `stored` keeps its default id and the ASSERT_EQ after
      // the loop reports it, instead of opening a screen on an empty conversation.
      for (const auto& c : im->conversations()) {
        if (c.conversationId == imGroup) stored = c;
      }
      ASSERT_EQ(stored.conversationId, imGroup) << "the flag is kept in the store";
      auto again = KWLGroupSettingsViewController::create(std::make_shared<KWLConversationModel>(stored));
      navigation = std::make_shared<ui::NavigationController>(again);
      window->setRootViewController(navigation);
      window->layoutIfNeeded();
      ASSERT_TRUE(switchCell(*again));
      // Checked twice on purpose: first from the stored flag before the new read is awaited, then
      // after that read, which must agree with it. A stale flag in the store fails the first
      // check, a server that kept the old value the second.
      EXPECT_EQ(switchCell(*again)->aSwitch().isOn(), row.on) << "from the store";
      ASSERT_TRUE(pumpUntil([&] { return again->ownerName() == "Anna"; }));
      drainMainQueue();
      EXPECT_EQ(switchCell(*again)->aSwitch().isOn(), row.on) << "after the read";
      EXPECT_EQ(im->isGroupPushIgnored(imGroup), row.ignoredAfter);
    } else {
      // The flip shows at once and is undone when the refusal comes back. For d the switch starts
      // on, is set off, and has to return to on; the pushes stay as they were.
      ASSERT_TRUE(pumpUntil([&] { return cell->aSwitch().isOn() != row.on; })) << "the refusal turns it back";
      drainMainQueue();
      EXPECT_FALSE(im->isGroupPushIgnored(imGroup));
    }
    ASSERT_TRUE(im->logout(services::ImDeviceTokenUnbinding::Unbind).ok());
  }
}

// The group read that the settings screen sends when it opens, crossing a change of the
// message switch: answered before the change took effect (with the old state), it comes back
// after the change was sent, once after and once before the change's answer. Either way the
// switch, the stored flag and the group's pushes keep what the change got from the server.
// A scripted server holds each answer until the row lets it go.
class GroupSwitchCrossingTest : public AppUiTest {
 protected:
  // Holds a scripted answer on the server's thread until the test opens it (bounded).
  struct Gate {
    // Guards isOpen, which the test's thread writes and the fake server's thread reads.
    std::mutex mutex;
    std::condition_variable changed;
    bool isOpen = false;
    void set(bool open) {
      {
        // The lock covers just the change of the flag and is released before the waiting thread is
        // woken, so that thread does not wake into a mutex still held.
        std::lock_guard lock(mutex);
        isOpen = open;
      }
      changed.notify_all();
    }
    // The predicate makes a gate opened beforehand let the answer through at once and absorbs
    // spurious wake-ups. After ten seconds the answer is sent even if the gate is closed, so a
    // failed test cannot block the server's thread for good.
    void waitOpen() {
      std::unique_lock lock(mutex);
      changed.wait_for(lock, std::chrono::seconds(10), [&] { return isOpen; });
    }
  };
  void SetUp() override {
    AppUiTest::SetUp();
    const std::string path = dataRoot().path() + "/fake-config.json";
    ASSERT_TRUE(foundation::writeFileAtomically(path, servertest::clientConfigurationFor(fake.origin())).ok());
    useConfiguration(path);
    // Makes a route handler that waits at the gate and then sends a fixed body. The gate is
    // captured by reference and belongs to the fixture; the body is copied, since the strings it
    // comes from are gone when SetUp returns.
    const auto held = [](Gate& gate, std::string body) {
      return [&gate, body](const FakeRequest&) {
        gate.waitOpen();
        return FakeReply::json(body);
      };
    };
    const std::string conversation =
        R"({"id": 7, "group_id": "g7", "type": "group", "name": "Team", "avatar_urls": [], "n_members": 3,)"
        R"( "owner_user": {"id": 1, "username": "Anna"}, "member_settings_json": {"no_disturb": 0}})";
    // The scripted read answers no_disturb 0 whenever it is released, even after the change below
    // was answered with 1. That is the old state the screen must not fall back to.
    fake.route("/api/v4/readConversation", held(readGo, R"({"data": {"conversation": )" + conversation + "}}"));
    fake.route("/api/v4/updateConversationSettings",
               held(updateGo, R"({"data": {"membership": {"settings_json": {"no_disturb": 1}}}})"));
    auto user = std::make_shared<KWLUser>();
    // User 2 is not the owner, who is user 1 in the scripted conversation, so the screen opens as
    // a member's.
    user->setUserID(2);
    user->setUserName(std::string("Bert"));
    KWLUtility::loginSuccess(user, "session-2");
    im = std::make_shared<services::LocalImClient>(dataRoot().path() + "/im.sqlite", Value::object());
    ASSERT_TRUE(im->initialize({"org#app", "", false}).ok());
    ASSERT_TRUE(im->login("2", "pw").ok());
    services::ImClient::setShared(im);
    KWLEaseSDKHelper::shareHelper().chatApplicationDidFinishLaunchingWithOptions(Value::object());
  }
  void TearDown() override {
    // Both gates are opened before the server is stopped, so a handler still held there can finish
    // without using up its ten seconds. Stopping the server here also ends the use of the gates
    // before the fixture's members are destroyed.
    readGo.set(true);
    updateGo.set(true);
    fake.stop();
    services::ImClient::resetShared();
    KWLUtility::clearUser();
    AppUiTest::TearDown();
  }
  FakeApiServer fake;
  Gate readGo, updateGo;
  std::shared_ptr<services::LocalImClient> im;
};

TEST_F(GroupSwitchCrossingTest, AReadAnsweredBeforeTheChangeLeavesTheSwitchAndThePushesAsTheServerAgreed) {
  struct Row {
    const char* name;
    bool readAfterTheChange;  // the read comes back after the change's answer, or before it
  };
  // Both rows run the same change, first with the read released last and then with the read
  // released first. The final checks are the same for both, as the outcome must not depend on that
  // order.
  for (const Row& row : {Row{"read back after the change's answer", true}, Row{"read back before it", false}}) {
    SCOPED_TRACE(row.name);
    // Brings everything back to the start, because the first row leaves its mark: both gates open,
    // recorded requests, pushes ignored and a stored noDisturb of 1. With the pushes still
    // ignored, the wait for isGroupPushIgnored() in the second row would succeed before the change
    // was answered.
    readGo.set(false);
    updateGo.set(false);
    fake.clearRequests();
    ASSERT_TRUE(im->ignoreGroupPush("g7", false).ok());
    services::ImConversation conversation;
    conversation.conversationId = "g7";
    conversation.type = services::ImChatType::GroupChat;
    conversation.ext = {{"type", "group"}, {"conversation_id", 7}, {"owner_user_id", 1}, {"noDisturb", 0}};
    ASSERT_TRUE(im->saveConversationExt("g7", conversation.type, conversation.ext).ok());
    auto settings = KWLGroupSettingsViewController::create(std::make_shared<KWLConversationModel>(conversation));
    auto navigation = std::make_shared<ui::NavigationController>(settings);
    window->setRootViewController(navigation);
    window->layoutIfNeeded();
    settings->tableView().layoutIfNeeded();
    // Counts requests since clearRequests(): the first is the read, now held at its gate. The flip
    // comes after it, so the read was certainly sent before the change.
    ASSERT_TRUE(fake.waitForRequests(1)) << "the read is under way";
    auto cell = std::dynamic_pointer_cast<KWLSettingsSwitchCell>(settings->tableView().cellForRow({1, 0}));
    ASSERT_TRUE(cell);
    ASSERT_TRUE(cell->aSwitch().isOn());
    cell->aSwitch().setOn(false);
    cell->switchValueChanged();
    // With two requests in, both answers are held, and the gates alone decide which one the screen
    // gets first.
    ASSERT_TRUE(fake.waitForRequests(2)) << "the change is under way";
    if (row.readAfterTheChange) {
      // Each gate is opened and its effect awaited before the next one opens: the push flag for
      // the change, the owner's name for the read. Opening both together would leave the order to
      // chance.
      updateGo.set(true);
      ASSERT_TRUE(pumpUntil([&] { return im->isGroupPushIgnored("g7"); }));
      readGo.set(true);
      ASSERT_TRUE(pumpUntil([&] { return settings->ownerName() == "Anna"; }));
    } else {
      readGo.set(true);
      ASSERT_TRUE(pumpUntil([&] { return settings->ownerName() == "Anna"; }));
      updateGo.set(true);
      ASSERT_TRUE(pumpUntil([&] { return im->isGroupPushIgnored("g7"); }));
    }
    drainMainQueue();
    settings->tableView().layoutIfNeeded();
    cell = std::dynamic_pointer_cast<KWLSettingsSwitchCell>(settings->tableView().cellForRow({1, 0}));
    ASSERT_TRUE(cell);
    EXPECT_FALSE(cell->aSwitch().isOn()) << "the switch shows what the server kept";
    EXPECT_TRUE(settings->conversationModel()->blackListed());
    EXPECT_TRUE(im->isGroupPushIgnored("g7")) << "the read did not switch the pushes back on";
    bool stored = false;
    for (const auto& c : im->conversations()) {
      // A missing flag reads as -1, so neither an absent value nor the old 0 passes for the
      // server's 1.
      if (c.conversationId == "g7") stored = c.ext.value("noDisturb", -1) == 1;
    }
    EXPECT_TRUE(stored) << "the stored flag is the server's";
    // The conversation was opened without a title, so "Team" can come from the scripted read
    // alone. It shows that just the outdated no-disturb is set aside and not the whole answer.
    EXPECT_EQ(settings->conversationModel()->conGroupName(), "Team") << "the rest of the read is taken";
  }
}

// A tap on the other person's avatar in a chat reads them from the server and opens their
// profile card (through the shell's hook).
TEST_F(GroupScreensTest, ASendersAvatarInAChatOpensTheirProfileCard) {
  signInApp(b, "Bert");
  ASSERT_TRUE(im->login(std::to_string(b.id), "pw").ok());
  services::ImMessage m;
  m.messageId = "from-anna";
  // A one-to-one conversation is named by the other person's id, so the message from a creates the
  // conversation that openChat() then finds in the store.
  m.conversationId = std::to_string(a.id);
  m.from = std::to_string(a.id);
  m.to = std::to_string(b.id);
  m.body = "你好";
  m.timestampMs = wallMs();
  m.ext = {{"from", {{"id", a.id}, {"title", "Anna"}}}};
  ASSERT_TRUE(im->deliverEvent({services::ImEventType::MessagesReceived, {m}}).ok());
  std::vector<std::shared_ptr<KWLUser>> cards;
  KWLShellHooks::setShowProfileCard([&](std::shared_ptr<KWLUser> user) { cards.push_back(std::move(user)); });
  auto chat = openChat(std::to_string(a.id));
  navigation = std::make_shared<ui::NavigationController>(chat);
  window->setRootViewController(navigation);
  chat->loadViewIfNeeded();
  window->layoutIfNeeded();
  drainMainQueue();
  chat->tableView().layoutIfNeeded();
  // The delivered message is the one row in this chat, so the first cell is a's, with a's avatar.
  auto row = std::dynamic_pointer_cast<KWLChatBaseCell>(chat->tableView().cellForRow({0, 0}));
  ASSERT_TRUE(row);
  row->avatarButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  // The card opens after a read from the server, hence the wait; the hook stays installed until
  // the card has come, and is removed before the vector it fills goes out of scope.
  ASSERT_TRUE(pumpUntil([&] { return !cards.empty(); }));
  KWLShellHooks::setShowProfileCard(nullptr);
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_EQ(cards[0]->userID(), a.id);
  EXPECT_EQ(cards[0]->userName(), std::optional<std::string>("Anna"));
}

// A gift in a chat takes the sender's bars and credits the other person, or a group's owner;
// only a member gives in a group, and the owner not to their own group.
TEST_F(GroupScreensTest, AChatGiftMovesBarsToTheOtherPersonOrTheGroupsOwner) {
  const auto products = call(a, "getSponsorProducts");
  ASSERT_EQ(products.status, 200) << products.text;
  servertest::json product;
  const auto listed = products.data();
  for (const auto& p : listed["sponsor_products"]) {
    // Picks a product of which two can be given at once and which b can easily pay for: the gifts
    // below take three in all, at most 300 of the 1000 bars. A product without n_max counts as 0
    // and is passed over.
    if (!p.value("is_invalid", false) && p.value("n_max", 0) >= 2 && p.value("n_bars", 0) <= 100) {
      product = p;
      break;
    }
  }
  ASSERT_TRUE(product.is_object()) << products.text;
  const std::int64_t price = product["n_bars"];
  // Read from the server anew on each call, so values taken before and after a gift can be
  // compared. The giver loses bars (n_bars), the receiver gains station notes (n_station_notes).
  const auto bars = [&](const servertest::SignedInUser& who) { return call(who, "readMe").data()["me"]["n_bars"].get<std::int64_t>(); };
  const auto notes = [&](const servertest::SignedInUser& who) {
    return call(who, "readMe").data()["me"]["n_station_notes"].get<std::int64_t>();
  };
  struct Row {
    servertest::SignedInUser* who;
    servertest::json body;
    std::string error;
  };
  const servertest::json id = product["id"];
  // Each row breaks one rule: an outsider gives to the group, the owner to their own group, b to
  // themselves, a count of zero, an unknown product, an unknown target type. The code differs by
  // case; the outsider gets not_found, the owner bad_parameter.
  const std::vector<Row> refused = {
      {&d, {{"target_type", "group"}, {"target_id", groupId}, {"sponsor_product_id", id}, {"n_sponsor_products", 1}}, "not_found"},
      {&a, {{"target_type", "group"}, {"target_id", groupId}, {"sponsor_product_id", id}, {"n_sponsor_products", 1}}, "bad_parameter"},
      {&b, {{"target_type", "one_to_one"}, {"target_id", b.id}, {"sponsor_product_id", id}, {"n_sponsor_products", 1}}, "not_found"},
      {&b, {{"target_type", "group"}, {"target_id", groupId}, {"sponsor_product_id", id}, {"n_sponsor_products", 0}}, "bad_parameter"},
      {&b, {{"target_type", "group"}, {"target_id", groupId}, {"sponsor_product_id", 999999}, {"n_sponsor_products", 1}}, "not_found"},
      {&b, {{"target_type", "room"}, {"target_id", groupId}, {"sponsor_product_id", id}, {"n_sponsor_products", 1}}, "bad_parameter"},
  };
  for (const auto& row : refused) {
    EXPECT_EQ(call(*row.who, "sponsorConversation", row.body).errorCode(), row.error) << row.body.dump();
  }
  // Six refusals later b still has the full opening balance, so a refused gift costs nothing.
  EXPECT_EQ(bars(b), 1000);

  // The notes are compared with a value taken before the gift and not with a fixed number. With a
  // price of 10, two pieces take b from 1000 to 980 and give a 20 more notes.
  const std::int64_t ownerNotes = notes(a);
  ASSERT_EQ(call(b, "sponsorConversation",
                 {{"target_type", "group"}, {"target_id", groupId}, {"sponsor_product_id", id}, {"n_sponsor_products", 2}})
                .status,
            200);
  EXPECT_EQ(bars(b), 1000 - 2 * price);
  EXPECT_EQ(notes(a), ownerNotes + 2 * price);
  const std::int64_t cNotes = notes(c);
  // The one-to-one gift credits c and not the group's owner, although c is also a member of that
  // group.
  ASSERT_EQ(call(b, "sponsorConversation",
                 {{"target_type", "one_to_one"}, {"target_id", c.id}, {"sponsor_product_id", id}, {"n_sponsor_products", 1}})
                .status,
            200);
  EXPECT_EQ(notes(c), cNotes + price);
}


// A text to a friend carries the relation the server gives for them: the chat reads the
// other user before anything is sent, so the conversation stays in the list. The send
// button waits for the server's conversation; a send the server refuses shows the error
// strip and the failed mark.
TEST_F(GroupScreensTest, ATextToAFriendCarriesTheirRelationAndStaysListed) {
  signInApp(a, "Anna");
  ASSERT_TRUE(im->login(std::to_string(a.id), "pw").ok());
  auto chat = openChat(std::to_string(b.id));
  navigation = std::make_shared<ui::NavigationController>(chat);
  window->setRootViewController(navigation);
  chat->loadViewIfNeeded();
  window->layoutIfNeeded();
  // Waits for the server's answer about the other person; without it the message would be built
  // before the relation is known.
  ASSERT_TRUE(pumpUntil([&] { return chat->chatUser() && chat->isAllowChat(); }));
  EXPECT_EQ(chat->chatUser()->userName(), std::optional<std::string>("Bert"));
  auto& bar = chat->textFieldBackView();
  bar.textView().becomeFirstResponder();
  bar.textView().insertText("Hi Bert");
  // Has to be enabled by now, as the text is in and the chat is allowed; otherwise the tap that
  // follows would say nothing about sending.
  ASSERT_TRUE(bar.sendMessageButton().isEnabled());
  bar.sendMessageButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  EXPECT_EQ(bar.textView().text(), "");
  // The message is in the chat before the server has answered. Its ext carries is_following 1
  // because a followed b in SetUp.
  ASSERT_EQ(chat->messages().size(), 1u);
  EXPECT_EQ(chat->messages()[0].ext["to"]["is_following"], 1) << chat->messages()[0].ext.dump();
  std::optional<services::ImConversation> stored;
  for (auto& c : im->conversations()) {
    if (c.conversationId == std::to_string(b.id)) stored = c;
  }
  ASSERT_TRUE(stored);
  EXPECT_TRUE(KWLChatListViewController::rowOf(*stored)) << "a friend's conversation is listed";
  // No messaging server runs here: the server refuses the text, and the chat says so.
  ASSERT_TRUE(pumpUntil([&] { return chat->messages()[0].status == services::ImMessageStatus::Failed; }));
  ASSERT_FALSE(chat->errorStrips().empty());
  auto label = std::dynamic_pointer_cast<ui::Label>(chat->errorStrips().back()->subviews().front());
  ASSERT_TRUE(label);
  EXPECT_FALSE(label->text().empty());
  keepScreenshot("chat-failed-send.png");
}

// A group refresh reads that one group: its new name and the user's own no-disturb from
// the server. Once the user is removed, the next refresh ends the group on this device.
TEST_F(GroupScreensTest, AGroupRefreshTakesTheServersDataAndEndsAGroupTheUserLeft) {
  const std::string room = "g" + std::to_string(groupId);
  ASSERT_NO_FATAL_FAILURE(bertHasTheGroupWithAnnasText());
  // Both changes are made on the server while this device still holds "Team" and noDisturb 0. The
  // refresh command carries no data apart from the group's id, so the new values can only come
  // from reading the group.
  ASSERT_EQ(call(b, "updateConversationSettings", {{"conversation_id", groupId}, {"no_disturb", 1}}).status, 200);
  ASSERT_EQ(call(a, "updateConversation", {{"conversation_id", groupId}, {"name", "Crew"}}).status, 200);
  std::vector<std::string> removed;
  auto token = foundation::NotificationCenter::defaultCenter().addObserver(
      KWLChatRemoveGroupFromYunbaNotification,
      [&](const foundation::Notification& n) { removed.push_back(n.userInfo()["group_id"].get<std::string>()); });
  const auto refresh = [&](const std::string& id) { deliverGroupRefresh(id, room); };
  // Looks the group up in the store at each call, giving nullopt once it has been deleted; the
  // second half of the test waits for exactly that.
  const auto stored = [&]() -> std::optional<services::ImConversation> {
    for (auto& c : im->conversations()) {
      if (c.conversationId == room) return c;
    }
    return std::nullopt;
  };
  refresh("f1");
  ASSERT_TRUE(pumpUntil([&] { return stored() && stored()->ext.value("conversation_title", "") == "Crew"; }));
  EXPECT_EQ(stored()->ext["noDisturb"], 1) << "the user's own setting, not a reset";
  EXPECT_TRUE(im->isGroupPushIgnored(room));

  // b can no longer read the group, so the second refresh has to end it: the conversation leaves
  // the store and one notice with its id goes out.
  ASSERT_EQ(call(a, "removeUserFromConversation", {{"conversation_id", groupId}, {"user_id", b.id}}).status, 200);
  refresh("f2");
  ASSERT_TRUE(pumpUntil([&] { return !stored(); }));
  EXPECT_EQ(removed, std::vector<std::string>{room});
  // Takes the observer away while the vector it writes to still exists.
  token->remove();
}

// A group's last text in the message list names its sender as the server lists the group's
// members, without the group's chat having been opened on this device.
TEST_F(GroupScreensTest, AListedGroupsLastTextNamesItsSenderBeforeItsChatWasOpened) {
  const std::string room = "g" + std::to_string(groupId);
  // Empties the member cards held for this group, so that the sender's name has to be fetched and
  // cannot come from cards an earlier test or chat left behind.
  KWLGroupMemberCards::shareInstance().setCards(room, {});
  ASSERT_NO_FATAL_FAILURE(bertHasTheGroupWithAnnasText());
  auto list = std::make_shared<KWLChatListViewController>();
  navigation = std::make_shared<ui::NavigationController>(list);
  window->setRootViewController(navigation);
  list->loadViewIfNeeded();
  window->layoutIfNeeded();
  // Searches the rows at each call instead of keeping the pointer, since it points into the list's
  // own rows and a reload can replace them.
  const auto row = [&]() -> const KWLChatListRow* {
    for (const auto& r : list->rows()) {
      if (r.conversationId == room) return &r;
    }
    return nullptr;
  };
  // Listed once the messaging hub has read the user's groups from the server.
  ASSERT_TRUE(pumpUntil([&] {
    // Reloads on each pass, because the row appears only after the groups have been read and the
    // test does not know when that is.
    list->chatBaseLoadTableData();
    return row() != nullptr;
  }));
  // The row may first show the text without a name; the wait ends when the name has been put in
  // front, joined with a full-width colon.
  ASSERT_TRUE(pumpUntil([&] { return row()->message == "Anna：hello team"; })) << row()->message;
  keepScreenshot("chat-list-group-sender.png");
}

// A refresh naming a group this device has never seen (made while its members were signed
// in) reads it and lists it before its first message; one naming a group the server does not
// show this user (b is no member of d's group) leaves nothing behind.
TEST_F(GroupScreensTest, ARefreshForAGroupNewToThisDeviceListsItBeforeItsFirstMessage) {
  signInApp(b, "Bert");
  ASSERT_TRUE(im->login(std::to_string(b.id), "pw").ok());
  KWLEaseSDKHelper::shareHelper().chatApplicationDidFinishLaunchingWithOptions(Value::object());
  auto list = std::make_shared<KWLChatListViewController>();
  navigation = std::make_shared<ui::NavigationController>(list);
  window->setRootViewController(navigation);
  list->loadViewIfNeeded();
  window->layoutIfNeeded();
  drainMainQueue();
  // Made after b's list is up, and no ext is saved for it on this device, so the refresh is the
  // first this device hears of the group.
  const auto made = call(a, "createConversation", {{"user_ids", {b.id}}, {"name", "Fresh"}});
  ASSERT_EQ(made.status, 200);
  const std::string room = "g" + std::to_string(made.data()["conversation"]["id"].get<std::int64_t>());
  // d follows a and then makes a group with a alone, so the group exists on the server but b may
  // not read it.
  ASSERT_EQ(call(d, "followUser", {{"user_id", a.id}}).status, 200);
  const auto other = call(d, "createConversation", {{"user_ids", {a.id}}, {"name", "Other"}});
  ASSERT_EQ(other.status, 200);
  const std::string stranger = "g" + std::to_string(other.data()["conversation"]["id"].get<std::int64_t>());
  const auto refresh = [&](const std::string& id, const std::string& group) { deliverGroupRefresh(id, group); };
  // The group b may not see is refreshed first, so its read is under way before the one whose
  // result the test waits for.
  refresh("f-other", stranger);
  refresh("f-fresh", room);
  const auto ids = [&] {
    std::vector<std::string> out;
    for (const auto& r : list->rows()) out.push_back(r.conversationId);
    return out;
  };
  // Compares the whole list, so an extra row for d's group would fail here. The store is checked
  // after it, since a conversation could be kept without being listed.
  ASSERT_TRUE(pumpUntil([&] { return ids() == std::vector<std::string>{room}; })) << ids().size();
  bool titled = false;
  for (const auto& c : im->conversations()) {
    EXPECT_NE(c.conversationId, stranger);
    titled = titled || (c.conversationId == room && c.ext.value("conversation_title", "") == "Fresh");
  }
  EXPECT_TRUE(titled) << "the group is kept with the server's data";
}

// A group made while the messaging connection was down (the server's notice of it lost) is
// read and listed once the connection comes back; a group already listed keeps this device's
// settings.
TEST_F(GroupScreensTest, AGroupMadeWhileTheConnectionWasDownIsListedWhenItComesBack) {
  signInApp(b, "Bert");
  ASSERT_TRUE(im->login(std::to_string(b.id), "pw").ok());
  KWLEaseSDKHelper::shareHelper().chatApplicationDidFinishLaunchingWithOptions(Value::object());
  const std::string team = "g" + std::to_string(groupId);
  // noDisturb is 1 here, while nobody has changed b's setting on the server. If the read after the
  // reconnection overwrote known groups, the 1 would be lost and the last check would fail.
  ASSERT_TRUE(im->saveConversationExt(team, services::ImChatType::GroupChat,
                                      {{"type", "group"}, {"conversation_id", groupId}, {"owner_user_id", a.id},
                                       {"conversation_title", "Team"}, {"avatar_urls", Value::array()},
                                       {"noDisturb", 1}})
                  .ok());
  // No refresh is delivered for this group, which stands for the lost notice; the Reconnected
  // event below is the one hint the app gets.
  const auto made = call(a, "createConversation", {{"user_ids", {b.id}}, {"name", "Made meanwhile"}});
  ASSERT_EQ(made.status, 200);
  const std::string fresh = "g" + std::to_string(made.data()["conversation"]["id"].get<std::int64_t>());
  services::ImEvent back;
  back.type = services::ImEventType::Reconnected;
  ASSERT_TRUE(im->deliverEvent(back).ok());
  // Gives a null value for a group that is not in the store, so is_object() serves as the test for
  // "has been read and kept".
  const auto ext = [&](const std::string& id) {
    for (const auto& c : im->conversations()) {
      if (c.conversationId == id) return c.ext;
    }
    return Value(nullptr);
  };
  ASSERT_TRUE(pumpUntil([&] { return ext(fresh).is_object(); }));
  EXPECT_EQ(ext(fresh).value("conversation_title", ""), "Made meanwhile");
  EXPECT_EQ(ext(team).value("noDisturb", 0), 1) << "a known group keeps its settings";
}

// The first read of the server's group list after a sign-in: a group it no longer holds (left
// or dissolved while signed out) is deleted and leaves the list; the groups it holds stay.
TEST_F(GroupScreensTest, TheFirstGroupReadDropsGroupsTheServerNoLongerLists) {
  signInApp(b, "Bert");
  ASSERT_TRUE(im->login(std::to_string(b.id), "pw").ok());
  KWLEaseSDKHelper::shareHelper().chatApplicationDidFinishLaunchingWithOptions(Value::object());
  const std::string room = "g" + std::to_string(groupId);
  // Two groups are stored alike, with a message each so that both have something to list: the real
  // one, and g999, which the server does not hold for b.
  for (const auto& id : {room, std::string("g999")}) {
    ASSERT_TRUE(im->saveConversationExt(id, services::ImChatType::GroupChat,
                                        {{"type", "group"}, {"conversation_id", id == room ? groupId : 999},
                                         {"owner_user_id", a.id}, {"conversation_title", id},
                                         {"avatar_urls", Value::array()}, {"noDisturb", 0}})
                    .ok());
    services::ImMessage m;
    m.messageId = "m-" + id;
    m.conversationId = id;
    m.chatType = services::ImChatType::GroupChat;
    m.from = std::to_string(a.id);
    m.body = "hi";
    m.timestampMs = wallMs();
    ASSERT_TRUE(im->deliverEvent({services::ImEventType::MessagesReceived, {m}}).ok());
  }
  auto list = std::make_shared<KWLChatListViewController>();
  navigation = std::make_shared<ui::NavigationController>(list);
  window->setRootViewController(navigation);
  list->loadViewIfNeeded();
  window->layoutIfNeeded();
  drainMainQueue();
  // The key records that the groups were fetched before. Removing it makes the next call count as
  // a first read again, and it is removed after the list is up and the queue drained, so the drop
  // is seen on a living list.
  foundation::UserDefaults::standard().remove(KWLFetchChatGroupKey);
  KWLEaseSDKHelper::shareHelper().asyncGroupFromServer();
  const auto ids = [&] {
    std::vector<std::string> out;
    for (const auto& r : list->rows()) out.push_back(r.conversationId);
    return out;
  };
  ASSERT_TRUE(pumpUntil([&] { return ids() == std::vector<std::string>{room}; })) << ids().size();
  // `kept` starts false and needs one match; `gone` starts true and is lost on a single match.
  // Together they check the store itself, as the list could hide a conversation that is still
  // there.
  bool kept = false, gone = true;
  for (const auto& c : im->conversations()) {
    kept = kept || c.conversationId == room;
    gone = gone && c.conversationId != "g999";
  }
  EXPECT_TRUE(kept);
  EXPECT_TRUE(gone);
}


// The owner's group chat: the input bar with the broadcast button, which opens the
// broadcaster with this group chosen; the settings button opens the group's settings; a
// member's bar has no broadcast button.
TEST_F(GroupScreensTest, TheOwnersGroupChatOffersTheBroadcastButtonAndTheSettings) {
  signInApp(a, "Anna");
  ASSERT_TRUE(im->login(std::to_string(a.id), "pw").ok());
  const std::string room = "g" + std::to_string(groupId);
  // The stored owner_user_id is what makes this the owner's chat: it equals the signed-in user's
  // id, and the input bar is chosen with no wait for a server read.
  ASSERT_TRUE(im->saveConversationExt(room, services::ImChatType::GroupChat,
                                      {{"type", "group"}, {"conversation_id", groupId}, {"owner_user_id", a.id},
                                       {"conversation_title", "Team"}, {"avatar_urls", Value::array()}, {"n_members", 3}})
                  .ok());
  services::ImConversation conversation;
  for (auto& c : im->conversations()) {
    if (c.conversationId == room) conversation = c;
  }
  auto chat = std::make_shared<KWLChatMessageViewController>();
  chat->chatMessageControllerInitwithConversation(std::make_shared<KWLConversationModel>(conversation));
  navigation = std::make_shared<ui::NavigationController>(chat);
  window->setRootViewController(navigation);
  chat->loadViewIfNeeded();
  window->layoutIfNeeded();
  EXPECT_TRUE(chat->isAllowChat()) << "a group is written in at once";
  EXPECT_EQ(chat->chatTextType(), KWLChatTextView::WithBroadcast);
  ASSERT_TRUE(chat->textFieldBackView().broadcastButton());
  keepScreenshot("chat-group-owner.png");
  std::vector<std::shared_ptr<KWLChatGroup>> chosen;
  // Fills a local vector by reference, so the hook is removed straight after the tap. The group
  // handed over has to carry the numeric id and the title taken from the conversation.
  KWLShellHooks::setShowBroadcastWithChatGroups([&](std::vector<std::shared_ptr<KWLChatGroup>> groups) { chosen = groups; });
  chat->textFieldBackView().broadcastButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  KWLShellHooks::setShowBroadcastWithChatGroups(nullptr);
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen[0]->groupID(), groupId);
  EXPECT_EQ(chosen[0]->groupName(), std::optional<std::string>("Team"));
  ASSERT_TRUE(chat->navigationItem().rightBarButtonItem());
  // Triggers the settings button as a tap would; the queue is drained so that the push is done
  // before the top screen is looked at.
  chat->navigationItem().rightBarButtonItem()->trigger();
  drainMainQueue();
  EXPECT_TRUE(std::dynamic_pointer_cast<KWLGroupSettingsViewController>(navigation->viewControllers().back()));

  // The same conversation is opened again with Bert as the app's user. Since nothing else differs,
  // the plain bar without a broadcast button follows from who is signed in.
  signInApp(b, "Bert");
  auto member = std::make_shared<KWLChatMessageViewController>();
  member->chatMessageControllerInitwithConversation(std::make_shared<KWLConversationModel>(conversation));
  member->loadViewIfNeeded();
  EXPECT_EQ(member->chatTextType(), KWLChatTextView::Plain);
  EXPECT_FALSE(member->textFieldBackView().broadcastButton());
}

}  // namespace
}  // namespace kwltest
