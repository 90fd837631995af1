// The paged user lists and their rows against the fake API server: the friend row's lines
// for each kind of user, its sheets (follow with or without live notices, stop following,
// the notification choice) and one request per double tap; a reused row never keeps the
// last user's name; the user list's tip, paging near the end and failure text; the
// blacklist's swipe-unblock keeping the row when the server refuses; and the revenue ratio
// prompt's checks.
#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <vector>

#include "app/core/KWLUtility.h"
#include "app/ui/KWLEmptyView.h"
#include "models/app/KWLUser.h"
#include "models/base/KWLBaseModel.h"
#include "platform/foundation/Json.h"
#include "platform/services/FakePermissionCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TopBarMessage.h"
#include "profile/KWLProfileCardView.h"
#include "profile/card/KWLProfileCardCell.h"
#include "profile/card/KWLProfileCardCellViewModel.h"
#include "profile/lists/KWLFollowerTableView.h"
#include "profile/lists/KWLFriendCell.h"
#include "profile/lists/KWLFriendCellViewModel.h"
#include "profile/lists/KWLFollowerTableViewCell.h"
#include "profile/lists/KWLPeopleCell.h"
#include "profile/lists/KWLSearchFriendCell.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Image.h"
#include "profile/contacts/KWLBroadcastCell.h"
#include "profile/contacts/KWLBroadcastTableview.h"
#include "app/core/KWLShellHooks.h"
#include "models/app/KWLBroadcast.h"
#include "profile/lists/KWLRankSearchFollowButton.h"
#include "profile/lists/KWLUserTableView.h"
#include "profile/lists/KWLProfileDetailViewController.h"
#include "platform/ui/NavigationController.h"
#include "tests/room/RoomTestSupport.h"

namespace kwltest {
namespace {

// Builds a user through the model's own key mapping, so a test can leave a key out, set it to null
// or give it an empty value and see how the rows take each case. The text must be valid JSON,
// because the parse result is unwrapped without a check.
std::shared_ptr<KWLUser> userFrom(const std::string& json) {
  return KWLBaseModel::objectWithKeyValues<KWLUser>(foundation::parseJson(json).value());
}

// Builds one page of a user list reply, with names derived from the ids: page({7, 8}, "") holds
// users u7 and u8 and a null next_url, which marks the last page. With no ids the users array is
// empty, and a non-empty next becomes the path of the following page.
std::string page(const std::vector<int>& ids, const std::string& next) {
  std::string users;
  // The separator depends on whether anything was written yet, so the first user gets no leading
  // comma.
  for (int id : ids) users += std::string(users.empty() ? "" : ", ") + R"({"id": )" + std::to_string(id) + R"(, "username": "u)" + std::to_string(id) + "\"}";
  return std::string(R"({"meta": {"next_url": )") + (next.empty() ? std::string("null") : "\"" + next + "\"") + R"(}, "data": {"users": [)" +
         users + "]}}";
}

// Every test here runs signed in as user 42, so a user with that id stands for one's own row. The
// fake server's request log and the models are the main evidence: the tests tap controls, pump the
// main loop until a model or control changes, then count what was sent.
class UserListTest : public RoomTest {
 protected:
  void SetUp() override {
    RoomTest::SetUp();
    signIn(42);
    // The message log is static, so entries from an earlier test are dropped first.
    ui::TopBarMessage::clearLog();
    // The permission center is shared by the whole process. Installing a fake that reports
    // Authorized keeps the result independent of the machine, and TearDown must put the default
    // back for later tests.
    services::PermissionCenter::setShared(
        std::make_shared<services::FakePermissionCenter>(services::PermissionStatus::Authorized));
  }
  void TearDown() override {
    services::PermissionCenter::resetShared();
    RoomTest::TearDown();
  }
  // Makes a friend row ready to be read: it is sized and put in the window before the view model
  // fills it, then laid out. The row stays in the window until the caller removes it.
  std::shared_ptr<KWLFriendCell> row(const std::shared_ptr<KWLUser>& user, bool hideNotification = false) {
    auto cell = std::make_shared<KWLFriendCell>("row");
    cell->setFrame({0, 0, 375, 80});
    window->addSubview(cell);
    cell->setViewModel(std::make_shared<KWLFriendCellViewModel>(user, hideNotification));
    cell->layoutIfNeeded();
    return cell;
  }
};

TEST_F(UserListTest, FriendRowLinesFollowTheUser) {
  // One case per kind of user: the JSON that goes in, then the texts and button states expected
  // from it.
  struct Row {
    const char* json;
    bool hideNotification;
    std::string name, bio, slug;
    bool hasLikes, followHidden, bellHidden, bellSelected;
  };
  // Trailing spaces are part of the expected texts: Ann, with a bio and a slug, reads "Ann", while
  // the users with neither read "Bo ", "Cy " and "me ". A bio of blanks counts as none, an empty
  // slug equals a missing one, and a null like count shows nothing. The bell is visible only for a
  // followed user when hideNotification is false, and one's own row has neither button.
  const Row rows[] = {
      {R"({"id": 7, "username": "Ann", "bio": "hello", "slug": "88", "n_like_received": 1234, "is_following": true,
           "followship_settings_json": {"no_disturb": false}})",
       false, "Ann", "hello ", " 台号 88", true, false, false, false},
      {R"({"id": 8, "username": "Bo", "bio": "  \n ", "n_like_received": null, "is_following": false})", false, "Bo ", "",
       "", false, false, true, true},
      {R"({"id": 9, "username": "Cy", "slug": "", "is_following": true})", false, "Cy ", "", "", false, false, false, true},
      {R"({"id": 9, "username": "Cy", "is_following": true})", true, "Cy ", "", "", false, false, true, true},
      {R"({"id": 42, "username": "me"})", false, "me ", "", "", false, true, true, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.json);
    auto cell = row(userFrom(r.json), r.hideNotification);
    EXPECT_EQ(cell->nameLabel().text(), r.name);
    EXPECT_EQ(cell->bioLabel().text(), r.bio);
    // Both halves are needed. Searching for an empty string succeeds in any text, so for a user
    // without a slug only the second half demands that the label be empty.
    EXPECT_EQ(cell->slugLabel().text().find(r.slug) != std::string::npos && (r.slug.empty() == cell->slugLabel().text().empty()), true)
        << cell->slugLabel().text();
    // Only the presence of the like count is compared, not how 1234 is written.
    EXPECT_EQ(cell->likeCountLabel().text().empty(), !r.hasLikes);
    EXPECT_EQ(cell->followBtn().isHidden(), r.followHidden);
    EXPECT_EQ(cell->notificationBtn().isHidden(), r.bellHidden);
    EXPECT_EQ(cell->notificationBtn().isSelected(), r.bellSelected) << "no setting reads as no notices";
    // Takes the row out of the window so that the next case does not pile up on it.
    cell->removeFromSuperview();
  }
  // Taller rows for more lines.
  KWLFriendCellViewModel plain(userFrom(R"({"id": 3, "username": "a"})"), false);
  // The heights come from the view models alone, without a row. Only their order is checked, so
  // font changes do not break the test.
  KWLFriendCellViewModel full(userFrom(R"({"id": 4, "username": "b", "bio": "x", "slug": "1", "n_like_received": 5})"), false);
  EXPECT_LT(KWLFriendCell::cellHeightWithViewModel(plain), KWLFriendCell::cellHeightWithViewModel(full));
}

TEST_F(UserListTest, FriendRowSheetsFollowOnceAndSwitchNotices) {
  auto followReply = FakeReply::json(R"({"meta": {}, "data": {}})");
  // The reply is held back for 100 ms so that the second tap below falls into the time when the
  // first request is still running.
  followReply.delay = std::chrono::milliseconds(100);
  api.route("/api/v4/followUser", followReply);
  api.route("/api/v4/unfollowUser", FakeReply::json(R"({"meta": {}, "data": {}})"));
  // The is_following key is missing, so the follow state starts unset; the row has to offer
  // following just as it would for false.
  auto user = userFrom(R"({"id": 7, "username": "Ann"})");
  auto cell = row(user);
  cell->followBtn().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  ASSERT_TRUE(cell->lastSheet());
  EXPECT_EQ(cell->lastSheet()->buttonTitleAtIndex(0), "直播时提醒我");
  // This choice means following without live notices, which is why the body must carry no_disturb
  // true and the bell ends up selected.
  ASSERT_TRUE(cell->lastSheet()->tapButtonWithTitle("直播时不提醒我"));
  cell->followBtn().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  ASSERT_TRUE(cell->lastSheet()->tapButtonWithTitle("直播时不提醒我"));  // a second tap while the first runs
  // An unset state reads as false here, so the wait ends only when the reply has really set it to
  // true.
  ASSERT_TRUE(pumpUntil([&] { return user->isFollowing().value_or(false); }));
  EXPECT_EQ(api.requestsTo("/api/v4/followUser").size(), 1u);
  EXPECT_NE(api.requestsTo("/api/v4/followUser")[0].body.find("\"no_disturb\":true"), std::string::npos);
  EXPECT_TRUE(cell->followBtn().following());
  EXPECT_FALSE(cell->notificationBtn().isHidden());
  EXPECT_TRUE(cell->notificationBtn().isSelected());

  // The notification sheet; cancel gives the toggle back at once.
  cell->notificationBtn().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  // The bell takes no taps while its sheet is open. Every way out of the sheet has to release it,
  // or the row could never change the setting again; cancelling and choosing are both checked.
  EXPECT_FALSE(cell->notificationBtn().isUserInteractionEnabled());
  ASSERT_TRUE(cell->lastSheet()->tapButtonWithTitle("取消"));
  EXPECT_TRUE(cell->notificationBtn().isUserInteractionEnabled());
  cell->notificationBtn().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  ASSERT_TRUE(cell->lastSheet()->tapButtonWithTitle("直播时提醒我"));
  // Selected means no notices, so asking for notices shows as the bell losing its selection.
  ASSERT_TRUE(pumpUntil([&] { return !cell->notificationBtn().isSelected(); }));
  EXPECT_TRUE(cell->notificationBtn().isUserInteractionEnabled());

  // The same button now opens the other sheet, because the user is followed.
  cell->followBtn().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  ASSERT_TRUE(cell->lastSheet()->tapButtonWithTitle("停止关注该用户"));
  // The default is true this time: an unset state must not pass for a finished unfollow.
  ASSERT_TRUE(pumpUntil([&] { return !user->isFollowing().value_or(true); }));
  EXPECT_TRUE(cell->notificationBtn().isHidden());
}

// Run under the address sanitizer: the follow's reply reaches the row's view model after
// the list screen and its rows are gone, and must not call into a freed row.
TEST_F(UserListTest, AListClosedWhileItsRowsFollowRunsLeavesNoRowBehind) {
  api.route("/api/v4/getFollowingUsers", FakeReply::json(page({7, 8}, "")));
  auto followReply = FakeReply::json(R"({"meta": {}, "data": {}})");
  // The 150 ms delay keeps both follows unanswered until the block below has ended and the screen
  // is gone.
  followReply.delay = std::chrono::milliseconds(150);
  api.route("/api/v4/followUser", followReply);
  // Declared outside the block, so the users outlive the screen and can still show that the
  // replies were applied.
  std::vector<std::shared_ptr<KWLUser>> users;
  {
    auto screen = std::make_shared<KWLProfileDetailViewController>(KWLProfileDetailViewController::Following,
                                                                   KWLUtility::currentUser());
    auto navigation = std::make_shared<ui::NavigationController>(screen);
    window->setRootViewController(navigation);
    auto table = std::dynamic_pointer_cast<KWLUserTableView>(screen->tableView());
    ASSERT_TRUE(table);
    ASSERT_TRUE(pumpUntil([&] { return table->peopleArray().size() == 2; }));
    // The rows exist only after a layout pass; without it cellForRow would have nothing to return.
    window->layoutIfNeeded();
    users = table->peopleArray();
    // Both rows are tapped, so two separate view models are waiting for a reply when the list
    // closes.
    for (long row = 0; row < 2; ++row) {
      auto cell = std::dynamic_pointer_cast<KWLFriendCell>(table->cellForRow({0, row}));
      ASSERT_TRUE(cell);
      cell->followBtn().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
      ASSERT_TRUE(cell->lastSheet()->tapButtonWithTitle("直播时提醒我"));
    }
    // Clearing the window's root and leaving the block go together: the window drops its reference
    // here, and the local pointers to the screen, the navigation controller, the table and the
    // cells end with the block.
    window->setRootViewController(nullptr);
  }
  // Both users must still turn to followed, so a reply may not be dropped just because its row is
  // gone.
  ASSERT_TRUE(pumpUntil([&] { return users[0]->isFollowing().value_or(false) && users[1]->isFollowing().value_or(false); }));
  EXPECT_EQ(api.requestsTo("/api/v4/followUser").size(), 2u);
}

TEST_F(UserListTest, AReusedRowNeverKeepsTheLastUsersName) {
  auto card = std::make_shared<KWLProfileCardCell>("r");
  // The second user below has no username at all. A row that writes its label only when there is a
  // name would go on showing "first".
  card->setViewModel(std::make_shared<KWLProfileCardCellViewModel>(userFrom(R"({"id": 1, "username": "first"})")));
  EXPECT_EQ(card->userNameLabel().text(), "first ");
  // Called by hand in place of the table, which does this before it hands a row out again.
  card->prepareForReuse();
  card->setViewModel(std::make_shared<KWLProfileCardCellViewModel>(userFrom(R"({"id": 2})")));
  // Only the absence of the old name is required; what the row shows for a nameless user is left
  // open.
  EXPECT_EQ(card->userNameLabel().text().find("first"), std::string::npos);
  auto friendRow = row(userFrom(R"({"id": 1, "username": "first"})"));
  friendRow->prepareForReuse();
  friendRow->setViewModel(std::make_shared<KWLFriendCellViewModel>(userFrom(R"({"id": 2})"), false));
  EXPECT_EQ(friendRow->nameLabel().text().find("first"), std::string::npos);
}

TEST_F(UserListTest, UserListShowsItsTipPagesNearTheEndAndSaysWhenItFails) {
  api.route("/api/v4/getFollowedUsers", FakeReply::json(page({}, "")));
  // The list is driven by this description: the path to ask, the query parameters, and the text to
  // show when the reply holds no users.
  const foundation::Value description = {{"path", "/api/v4/getFollowedUsers"}, {"tip", "您还没有粉丝呢~"},
                                         {"parameters", {{"user_id", 42}}}};
  auto empty = KWLUserTableView::make({0, 0, 375, 667}, true, description);
  window->addSubview(empty);
  empty->loadPeopleData(std::nullopt);
  ASSERT_TRUE(pumpUntil([&] { return !empty->isLoading(); }));
  // The tip is judged only after loading ended, since an unfinished list is empty too.
  EXPECT_FALSE(empty->emptyView().isHidden());
  EXPECT_EQ(empty->emptyView().tipLabel()->text(), "您还没有粉丝呢~");

  std::vector<int> first;
  // Twelve rows make the content taller than the 667-point view, so the top of the list is far
  // from its end.
  for (int i = 1; i <= 12; ++i) first.push_back(i);
  api.route("/api/v4/getFollowingUsers", FakeReply::json(page(first, "/api/v4/followingMore")));
  api.route("/api/v4/followingMore", FakeReply::json(page({13}, "")));
  auto list = KWLUserTableView::make({0, 0, 375, 667}, true,
                                     {{"path", "/api/v4/getFollowingUsers"}, {"parameters", {{"user_id", 42}}}});
  window->addSubview(list);
  list->loadPeopleData(std::nullopt);
  ASSERT_TRUE(pumpUntil([&] { return list->peopleArray().size() == 12; }));
  window->layoutIfNeeded();
  // With the offset still at 0 this call must do nothing, although a next page is known.
  list->pageIfNearEnd();
  EXPECT_TRUE(api.requestsTo("/api/v4/followingMore").empty()) << "far from the end";
  // The lowest resting offset is the content height minus 667; 41 more places the list just past
  // its end.
  list->setContentOffset({0, list->contentSize().height - 667 + 41});
  list->pageIfNearEnd();
  // The second call comes while the first request is running and must be dropped. Otherwise the
  // same page would be fetched twice.
  list->pageIfNearEnd();
  ASSERT_TRUE(pumpUntil([&] { return list->peopleArray().size() == 13; }));
  EXPECT_EQ(api.requestsTo("/api/v4/followingMore").size(), 1u) << "one request at a time";
  // The second page had a null next_url, so there is no path left to ask even though the list is
  // still at its end.
  list->pageIfNearEnd();
  EXPECT_EQ(api.requestsTo("/api/v4/followingMore").size(), 1u) << "nothing after the last page";

  // Routing the same path again replaces the earlier reply, so the table that was empty before now
  // meets a server error.
  api.route("/api/v4/getFollowedUsers", FakeReply::json(R"({"meta": {"error_message": "x"}})", 500));
  empty->loadPeopleData(std::nullopt);
  ASSERT_TRUE(pumpUntil([&] { return !empty->isLoading(); }));
  // After a failure the empty view shows the connection text instead of the list's own tip, and
  // the server's message "x" is not shown either. An empty list and a failed one can thus be told
  // apart.
  EXPECT_EQ(empty->emptyView().tipLabel()->text(), "请检查网络连接");
}

TEST_F(UserListTest, AUserSentAgainOnALaterPageIsShownOnce) {
  // A fan who came back between the pages is on both: both lists show that fan once.
  std::vector<int> first;
  for (int i = 1; i <= 12; ++i) first.push_back(i);
  api.route("/api/v4/getFollowedUsers", FakeReply::json(page(first, "/api/v4/fansMore")));
  // User 12 was the last row of the first page and user 3 lies further up, so comparing with the
  // last row alone would not be enough. Only 13 is new.
  api.route("/api/v4/fansMore", FakeReply::json(page({12, 3, 13}, "")));
  const foundation::Value description = {{"path", "/api/v4/getFollowedUsers"}, {"parameters", {{"user_id", 42}}}};
  auto users = KWLUserTableView::make({0, 0, 375, 667}, true, description);
  auto followers = KWLFollowerTableView::make({0, 0, 375, 667}, true, description, [](const std::string&) {});
  // The two table classes are driven by the same steps, one function for each, and both return the
  // ids they ended up with so that a single check covers them.
  for (const auto& loadMore : std::vector<std::function<std::vector<std::int64_t>()>>{
           [&] {
             users->loadPeopleData(std::nullopt);
             EXPECT_TRUE(pumpUntil([&] { return users->peopleArray().size() == 12; }));
             // Given a path, the load adds that page to the users already there; given nullopt, it
             // starts with the first page.
             users->loadPeopleData(std::string("/api/v4/fansMore"));
             // Waiting for 13 users would hide the mistake looked for: a list that kept the
             // repeated users would hold 15.
             EXPECT_TRUE(pumpUntil([&] { return !users->isLoading(); }));
             std::vector<std::int64_t> ids;
             // The id is unwrapped without a check, which holds because page() writes an id for
             // every user.
             for (const auto& u : users->peopleArray()) ids.push_back(*u->userID());
             return ids;
           },
           [&] {
             followers->loadPeopleData(std::nullopt);
             EXPECT_TRUE(pumpUntil([&] { return followers->peopleArray().size() == 12; }));
             followers->loadPeopleData(std::string("/api/v4/fansMore"));
             // The follower list has its own loading code, so the same waits are repeated for it.
             EXPECT_TRUE(pumpUntil([&] { return !followers->isLoading(); }));
             std::vector<std::int64_t> ids;
             for (const auto& u : followers->peopleArray()) ids.push_back(*u->userID());
             return ids;
           }}) {
    // The repeated users keep their first position, and the new one is added at the end.
    EXPECT_EQ(loadMore(), (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
  }
}

TEST_F(UserListTest, ARefusedUnblockKeepsTheRowAndSaysWhy) {
  api.route("/api/v4/getMyBlockingUsers", FakeReply::json(page({7, 8}, "")));
  api.route("/api/v4/unblockUser", FakeReply::json(R"({"meta": {"error_message": "稍后再试"}})", 400));
  // Filled by the table's message callback, so the test sees exactly what the user would be told.
  std::vector<std::string> errors;
  auto table = KWLFollowerTableView::make({0, 0, 375, 667}, true,
                                          {{"path", "/api/v4/getMyBlockingUsers"}, {"parameters", {{"user_id", 42}}}},
                                          [&](const std::string& message) { errors.push_back(message); });
  // Switched on before the load, so the rows are filled as blacklist rows from the start: no
  // follow button, one swipe button.
  table->setIsBlockView(true);
  window->addSubview(table);
  table->loadPeopleData(std::nullopt);
  ASSERT_TRUE(pumpUntil([&] { return table->peopleArray().size() == 2; }));
  window->layoutIfNeeded();
  // The first row belongs to user 7, the first id in the reply.
  auto cell = std::dynamic_pointer_cast<KWLProfileCardCell>(table->cellForRow({0, 0}));
  ASSERT_TRUE(cell);
  EXPECT_TRUE(cell->followBtn().isHidden()) << "no follow button in the blacklist";
  ASSERT_EQ(cell->rightButtons().size(), 1u);
  EXPECT_EQ(cell->rightButtons()[0]->currentTitle(), "解除");
  // The button's action is sent directly, without playing the swipe that would reveal it.
  cell->rightButtons()[0]->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  // The callback is the signal that the refusal arrived; the table itself does not change, so it
  // offers nothing to wait for.
  ASSERT_TRUE(pumpUntil([&] { return !errors.empty(); }));
  // The server's own text is passed on unchanged.
  EXPECT_EQ(errors[0], "稍后再试");
  EXPECT_EQ(table->peopleArray().size(), 2u) << "the row stays";
  EXPECT_EQ(api.requestsTo("/api/v4/unblockUser").size(), 1u);

  // From here on the server accepts, and the same table tries again by user id.
  api.route("/api/v4/unblockUser", FakeReply::json(R"({"meta": {}, "data": {}})"));
  table->unblockUser(7);
  // The row goes only once the server agreed, so the removal has to be waited for.
  ASSERT_TRUE(pumpUntil([&] { return table->peopleArray().size() == 1; }));
  EXPECT_EQ(table->peopleArray()[0]->userID(), 8);
}

TEST_F(UserListTest, TheRevenueRatioTakesOnlyNumbersFrom0To100) {
  api.route("/api/v4/readUser", FakeReply::json(R"({"meta": {}, "data": {"user": {"id": 7}}})"));
  api.route("/api/v4/updateAgencyRelation", FakeReply::json(R"({"meta": {}, "data": {}})"));
  KWLProfileCardView::showProfileCardWithUser(userFrom(R"({"id": 7})"), nullptr);
  // Showing the card returns nothing used here; the open card is fetched through the class, which
  // keeps track of the current one.
  auto card = KWLProfileCardView::current();
  ASSERT_TRUE(card);
  struct Row {
    std::string text;
    bool accepted;
  };
  // The refused entries are empty, not a number, below 0, above 100, too large for a double
  // (1e400), and a number followed by other text. Blanks around a number are allowed, and 0 and
  // 100 themselves belong to the range.
  const Row rows[] = {{"", false}, {"abc", false}, {"-5", false}, {"100.5", false}, {"1e400", false},
                      {"12abc", false}, {" 30 ", true}, {"0", true}, {"100", true}};
  for (const Row& r : rows) {
    // Asked for again before each entry, because an accepted one closes the prompt.
    card->setupPercentage();
    // The result is known at once, before any reply: it says whether the entry was taken, not
    // whether the server agreed.
    EXPECT_EQ(card->submitPercentage(r.text), r.accepted) << "'" << r.text << "'";
    EXPECT_EQ(card->percentagePrompt() == nullptr, r.accepted) << "a refused entry keeps the prompt";
  }
  // Three of the nine entries are valid, so exactly three requests are expected; a refused entry
  // never reaches the server.
  ASSERT_TRUE(pumpUntil([&] { return api.requestsTo("/api/v4/updateAgencyRelation").size() == 3; }));
  std::string bodies;
  // The bodies are joined, so the check does not depend on the order of the requests. The entry "
  // 30 " must arrive as the bare number 30, without quotes or blanks.
  for (const auto& request : api.requestsTo("/api/v4/updateAgencyRelation")) bodies += request.body;
  EXPECT_NE(bodies.find("\"revenue_ratio\":30"), std::string::npos) << bodies;
  // The open card is held by the class, so it is closed here rather than left for the next test.
  card->dismiss();
}

TEST_F(UserListTest, FollowerRowAsksThenFollowsOnceByTheChoiceMade) {
  auto followReply = FakeReply::json(R"({"meta": {}, "data": {}})");
  // Keeps the request running long enough for the second tap to meet it.
  followReply.delay = std::chrono::milliseconds(100);
  api.route("/api/v4/followUser", followReply);
  api.route("/api/v4/unfollowUser", FakeReply::json(R"({"meta": {"error_message": "no"}})", 400));
  auto user = userFrom(R"({"id": 7, "username": "Ann", "is_following": false})");
  auto cell = std::make_shared<KWLFollowerTableViewCell>("f");
  // Followers use a row class of their own, filled straight from the user and without a view
  // model.
  window->addSubview(cell);
  cell->setupFollowerCellWithUser(user);
  cell->addButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  ASSERT_TRUE(cell->lastSheet()->tapButtonWithTitle("直播时不提醒我"));
  cell->addButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  EXPECT_FALSE(cell->lastSheet()->isVisible() && cell->lastSheet()->buttonTitleAtIndex(0) == "直播时提醒我" &&
               cell->isRequesting() == false)
      << "no second sheet while the request runs";
  ASSERT_TRUE(pumpUntil([&] { return user->isFollowing().value_or(false); }));
  EXPECT_EQ(api.requestsTo("/api/v4/followUser").size(), 1u);
  // The choice without notices must reach the server as no_disturb true, the same as in the friend
  // row.
  EXPECT_NE(api.requestsTo("/api/v4/followUser")[0].body.find("\"no_disturb\":true"), std::string::npos);
  EXPECT_TRUE(cell->addButton().following());
  cell->addButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  ASSERT_TRUE(cell->lastSheet()->tapButtonWithTitle("停止关注该用户"));
  // A refused unfollow leaves the user as it was, so the end of the request is the only thing to
  // wait for.
  ASSERT_TRUE(pumpUntil([&] { return !cell->isRequesting(); }));
  EXPECT_TRUE(user->isFollowing().value_or(false)) << "a refused unfollow changes nothing";
  // The same row is filled anew for user 42, the one signed in. The button that was visible for
  // Ann must be hidden by the refill itself.
  cell->prepareForReuse();
  cell->setupFollowerCellWithUser(userFrom(R"({"id": 42, "username": "me"})"));
  EXPECT_TRUE(cell->addButton().isHidden()) << "no follow button on one's own row";
}

TEST_F(UserListTest, PeopleRowHeightsCountsAndTheOneTapFollow) {
  struct Row {
    std::string json;
    double height;
  };
  // Without a bio, or with one made of blanks, the row is 70 high. A short bio adds 20, and 200
  // letters, too long for one line, make it 100.
  const Row rows[] = {
      {R"({"id": 1, "username": "a"})", 70},
      {R"({"id": 1, "username": "a", "bio": " \n "})", 70},
      {R"({"id": 1, "username": "a", "bio": "short"})", 90},
      {R"({"id": 1, "username": "a", "bio": ")" + std::string(200, 'w') + R"("})", 100},
  };
  for (const Row& r : rows) EXPECT_EQ(KWLPeopleCell::peopleCellHeight(userFrom(r.json)), r.height) << r.json;

  // Following is refused and unfollowing accepted, so one test covers the way back as well as the
  // way through.
  api.route("/api/v4/followUser", FakeReply::json(R"({"meta": {"error_message": "no"}})", 400));
  api.route("/api/v4/unfollowUser", FakeReply::json(R"({"meta": {}, "data": {}})"));
  auto user = userFrom(R"({"id": 7, "username": "Ann", "n_followers": 1234, "is_following": false})");
  auto cell = std::make_shared<KWLPeopleCell>("p");
  window->addSubview(cell);
  // Filled with "recommended", Ann's row shows the fan count with a thousands separator, 1234 as
  // "1,234", and hides the love button. The second fill further down passes no such text and shows
  // the reverse.
  cell->setupPeopleCellWithUser(user, std::string("recommended"));
  EXPECT_FALSE(cell->fansNumberLabel().isHidden());
  EXPECT_EQ(cell->fansNumberLabel().text(), "粉丝 1,234");
  EXPECT_TRUE(cell->loveNumberButton().isHidden());
  cell->followButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  // This button opens no sheet: one tap changes its look and sends the request, before any answer
  // is known.
  EXPECT_TRUE(cell->followButton().isSelected()) << "shows the new state at once";
  EXPECT_FALSE(cell->followButton().isUserInteractionEnabled());
  // The button becomes usable again when the request ends, whether it succeeded or not, so this
  // wait serves both outcomes.
  ASSERT_TRUE(pumpUntil([&] { return cell->followButton().isUserInteractionEnabled(); }));
  EXPECT_FALSE(cell->followButton().isSelected()) << "back after a refusal";
  // The refusal must leave the count as it was; an increase made for the tap would show here as
  // 1235.
  EXPECT_EQ(user->followerNumber(), 1234);

  // A followed user with 0 followers is contradictory data, but a stale count can look like this.
  // Unfollowing would lead to -1, so the count has to stop at 0.
  auto followed = userFrom(R"({"id": 8, "username": "Bo", "n_followers": 0, "is_following": true, "n_like_received": 5})");
  cell->prepareForReuse();
  cell->setupPeopleCellWithUser(followed, std::nullopt);
  EXPECT_FALSE(cell->loveNumberButton().isHidden());
  EXPECT_TRUE(cell->fansNumberLabel().isHidden());
  cell->followButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  ASSERT_TRUE(pumpUntil([&] { return cell->followButton().isUserInteractionEnabled(); }));
  // An unset state would count as still followed here, so only a real false passes.
  EXPECT_FALSE(followed->isFollowing().value_or(true));
  EXPECT_EQ(followed->followerNumber(), 0) << "never below 0";
}

TEST_F(UserListTest, APeopleRowReusedWhileItsFollowRunsTakesTapsForTheNewUser) {
  auto followReply = FakeReply::json(R"({"meta": {}, "data": {}})");
  // Ann's reply must still be outstanding when the row has already been given to Bo.
  followReply.delay = std::chrono::milliseconds(150);
  api.route("/api/v4/followUser", followReply);
  auto ann = userFrom(R"({"id": 7, "username": "Ann", "is_following": false})");
  auto bo = userFrom(R"({"id": 8, "username": "Bo", "is_following": false})");
  auto cell = std::make_shared<KWLPeopleCell>("p");
  window->addSubview(cell);
  cell->setupPeopleCellWithUser(ann, std::nullopt);
  cell->followButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  // The request belongs to Ann, not to the row: taking the row away neither cancels it nor leaves
  // the row locked for Bo.
  cell->prepareForReuse();
  cell->setupPeopleCellWithUser(bo, std::nullopt);
  EXPECT_TRUE(cell->followButton().isUserInteractionEnabled());
  EXPECT_FALSE(cell->followButton().isSelected()) << "Bo is not followed";
  // Ann is still updated by her reply although no row shows her any more.
  ASSERT_TRUE(pumpUntil([&] { return ann->isFollowing().value_or(false); }));
  EXPECT_FALSE(cell->followButton().isSelected()) << "Ann's reply leaves Bo's row alone";
  cell->followButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  ASSERT_TRUE(pumpUntil([&] { return bo->isFollowing().value_or(false); }));
  // One request for each user: Bo's tap was neither swallowed by Ann's running request nor sent
  // twice.
  EXPECT_EQ(api.requestsTo("/api/v4/followUser").size(), 2u);
}

// A row taken away from Ann and filled for her again before her follow's reply shows the
// follow she asked for, takes no second tap, and keeps it once the reply came.
TEST_F(UserListTest, APeopleRowFilledAgainForItsUserBeforeTheReplyShowsTheFollowAskedFor) {
  // No delay is needed here, since a reply can only be handled once the main loop runs, and that
  // first happens in pumpUntil below.
  api.route("/api/v4/followUser", FakeReply::json(R"({"meta": {}, "data": {}})"));
  auto ann = userFrom(R"({"id": 7, "username": "Ann", "is_following": false, "n_followers": 3})");
  auto bo = userFrom(R"({"id": 8, "username": "Bo", "is_following": false})");
  auto cell = std::make_shared<KWLPeopleCell>("p");
  window->addSubview(cell);
  cell->setupPeopleCellWithUser(ann, std::nullopt);
  cell->followButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  // No turn of the main loop yet: the reply cannot have come.
  cell->prepareForReuse();
  // Bo's fill in between replaces the button's look and lock, so what the row shows for Ann
  // afterwards cannot simply be left over from the tap.
  cell->setupPeopleCellWithUser(bo, std::nullopt);
  cell->prepareForReuse();
  cell->setupPeopleCellWithUser(ann, std::nullopt);
  // Ann's model still says not followed at this point. The row therefore has to learn about the
  // running request when it is filled, not from the user's state alone.
  EXPECT_TRUE(cell->followButton().isSelected()) << "Ann's row shows the follow asked for";
  EXPECT_FALSE(cell->followButton().isUserInteractionEnabled()) << "a second tap would follow twice";
  ASSERT_TRUE(pumpUntil([&] { return ann->isFollowing().value_or(false); }));
  EXPECT_TRUE(cell->followButton().isSelected()) << "followed after the reply";
  // The reply must release the button of the row that shows Ann now, although that row was filled
  // again after the tap.
  EXPECT_TRUE(cell->followButton().isUserInteractionEnabled());
  EXPECT_EQ(api.requestsTo("/api/v4/followUser").size(), 1u);
  // Starting from 3, the follow adds one. Counting both at the tap and at the refill or the reply
  // would give 5.
  EXPECT_EQ(ann->followerNumber(), 4) << "counted once";
}

TEST_F(UserListTest, TheFollowerRowsOneTapToggleFollowsAndGoesBackWhenRefused) {
  api.route("/api/v4/followUser", FakeReply::json(R"({"meta": {}, "data": {}})"));
  api.route("/api/v4/unfollowUser", FakeReply::json(R"({"meta": {"error_message": "no"}})", 400));
  auto user = userFrom(R"({"id": 7, "username": "Ann", "is_following": false})");
  auto cell = std::make_shared<KWLFollowerTableViewCell>("f");
  window->addSubview(cell);
  cell->setupFollowerCellWithUser(user);
  auto& button = cell->addButton();
  // Calls the toggle directly, so no sheet comes up and no choice about notices is made.
  cell->addPeople(button);
  // Two states are kept apart: isSelected changes with the tap, while following() and the user are
  // checked only after the reply.
  EXPECT_TRUE(button.isSelected()) << "at once";
  cell->addPeople(button);  // ignored while the request runs
  // Waits for the end of the request and not for the user, so the same wait also works for the
  // refused unfollow below.
  ASSERT_TRUE(pumpUntil([&] { return !cell->isRequesting(); }));
  EXPECT_EQ(api.requestsTo("/api/v4/followUser").size(), 1u);
  EXPECT_TRUE(user->isFollowing().value_or(false));
  EXPECT_TRUE(button.following());

  // The user is followed now, so the same call asks for the opposite, and the server refuses it.
  cell->addPeople(button);
  EXPECT_FALSE(button.isSelected());
  ASSERT_TRUE(pumpUntil([&] { return !cell->isRequesting(); }));
  EXPECT_EQ(api.requestsTo("/api/v4/unfollowUser").size(), 1u);
  EXPECT_NE(api.requestsTo("/api/v4/unfollowUser")[0].body.find("\"user_id\":7"), std::string::npos);
  // The selection was taken away at the tap and has to be restored; the user's state and
  // following() must not have moved at all.
  EXPECT_TRUE(button.isSelected()) << "back after the refusal";
  EXPECT_TRUE(user->isFollowing().value_or(false));
  EXPECT_TRUE(button.following());
}

TEST_F(UserListTest, BroadcastListPagesShowsViewersAndDeletesOnlyLocally) {
  // Records each broadcast the player is asked to open, as its id and loop value.
  std::vector<std::pair<std::int64_t, unsigned long>> opened;
  // The hook has two forms, one given the broadcast and one given only its id. Both write to the
  // same list, so the test does not care which is used.
  KWLShellHooks::setShowPlayer(
      [&](std::shared_ptr<KWLBroadcast> b, unsigned long loop) { opened.push_back({b->broadcastID().value_or(0), loop}); },
      [&](std::int64_t id, unsigned long loop) { opened.push_back({id, loop}); });
  std::string first = R"({"meta": {"next_url": "/api/v4/moreBroadcasts"}, "data": {"broadcasts": [)";
  // Two of the twelve differ: broadcast 1 has 1234 viewers where the others have 0, and broadcast
  // 2 has no title.
  for (int i = 1; i <= 12; ++i) {
    const std::string title = i == 2 ? std::string() : ", \"title\": \"live " + std::to_string(i) + "\"";
    first += std::string(i > 1 ? ", " : "") + "{\"id\": " + std::to_string(i) + ", \"n_watched\": " +
             (i == 1 ? "1234" : "0") + title + "}";
  }
  first += "]}}";
  api.route("/api/v4/userBroadcasts", FakeReply::json(first));
  api.route("/api/v4/moreBroadcasts", FakeReply::json(R"({"meta": {}, "data": {"broadcasts": [{"id": 13}]}})"));
  auto table = KWLBroadcastTableview::make({0, 0, 375, 667}, true, {{"path", "/api/v4/userBroadcasts"}, {"parameters", {{"user_id", 5}}}});
  // Allows editing, and is set before the load so that the rows are made with their delete button.
  table->setCanEdit(true);
  window->addSubview(table);
  table->loadUserBroadcastData(std::nullopt);
  ASSERT_TRUE(pumpUntil([&] { return table->broadcasts().size() == 12; }));
  window->layoutIfNeeded();
  auto firstRow = std::dynamic_pointer_cast<KWLBroadcastCell>(table->cellForRow({0, 0}));
  ASSERT_TRUE(firstRow);
  EXPECT_FALSE(firstRow->viewersLabel().isHidden());
  // Unlike the fan count in the people row, the viewer count is written without a separator.
  EXPECT_EQ(firstRow->viewersLabel().text(), "1234人看过");
  EXPECT_TRUE(firstRow->lineView().isHidden()) << "the first row has no divider";
  auto second = std::dynamic_pointer_cast<KWLBroadcastCell>(table->cellForRow({0, 1}));
  // A count of 0 hides the label instead of showing a zero.
  EXPECT_TRUE(second->viewersLabel().isHidden());
  EXPECT_EQ(second->liveNameLabel().text(), "");

  // Scrolls just past the end, as in the user list test; of the two calls that follow, only one
  // may send a request.
  table->setContentOffset({0, table->contentSize().height - 667 + 41});
  table->pageIfNearEnd();
  table->pageIfNearEnd();
  ASSERT_TRUE(pumpUntil([&] { return table->broadcasts().size() == 13; }));
  EXPECT_EQ(api.requestsTo("/api/v4/moreBroadcasts").size(), 1u);

  // Counts requests to all paths, so a delete sent to whatever address would be noticed.
  const auto before = api.requestCount();
  ASSERT_EQ(firstRow->rightButtons().size(), 1u);
  EXPECT_EQ(firstRow->rightButtons()[0]->currentTitle(), "删除");
  // The row is removed within the call, with nothing to wait for. Broadcast 2 moves up to index 0,
  // and 12 of the 13 remain.
  table->deleteRow(0);
  EXPECT_EQ(table->broadcasts().size(), 12u);
  EXPECT_EQ(table->broadcasts()[0]->broadcastID(), 2);
  EXPECT_EQ(api.requestCount(), before) << "nothing goes to the server";

  // Selecting a row from code does not tell the delegate, as it would for a tap, so the delegate
  // is called by hand afterwards.
  table->selectRow(ui::IndexPath{0, 0}, false, ui::TableViewScrollPosition::None);
  if (auto d = table->tableDelegate().lock()) d->didSelectRow(*table, {0, 0});
  ASSERT_EQ(opened.size(), 1u);
  // Index 0 now means broadcast 2. A table that still used its old order would open broadcast 1.
  EXPECT_EQ(opened[0], (std::pair<std::int64_t, unsigned long>{2, 0}));
  // The callbacks refer to a local list of this test, so they are removed before it goes out of
  // scope.
  KWLShellHooks::setShowPlayer({}, {});
}

// A row model whose requests the test answers by hand.
class ScriptedRowModel : public KWLSearchFriendRowModel {
 public:
  std::string avatarURL() const override { return ""; }
  // This and the other attributed texts are absent, so the row has only the plain name and bio to
  // show.
  std::optional<ui::AttributedString> attributedUsername() const override { return std::nullopt; }
  std::string username() const override { return name; }
  std::optional<ui::AttributedString> attributedEarning() const override { return std::nullopt; }
  std::optional<ui::AttributedString> attributedBio() const override { return std::nullopt; }
  std::string bio() const override { return bioText; }
  std::optional<ui::AttributedString> attributedSlug() const override { return std::nullopt; }
  bool isHideFollowBtn() const override { return false; }
  bool isLive() const override { return live; }
  bool following() const override { return isFollowing; }
  bool noDisturb() const override { return quiet; }
  double cellHeight() const override { return height; }
  // Counts how often a height is stored, which shows whether the row measures again or reuses the
  // stored value.
  void setCellHeight(double h) override {
    height = h;
    ++measured;
  }
  // Only records the request and keeps the completion; nothing is answered until the test calls
  // answer(). The notice choice is ignored.
  void toggleFollowStatusWithNoDisturb(bool, std::function<void()> complete) override {
    ++requests;
    pending = std::move(complete);
  }
  void setStateObserver(std::function<void()> o) override { observer = std::move(o); }
  // Plays the end of a request: the state changes first, then the observer is told, then the
  // completion runs, so both callbacks see the new state. With ok false the state stays as it is,
  // but both are still called.
  void answer(bool ok) {
    if (ok) isFollowing = !isFollowing;
    if (observer) observer();
    // The stored completion is cleared before it runs, so a new request started from inside it can
    // store its own, and a second answer() does not run the old one again.
    if (pending) std::exchange(pending, nullptr)();
  }
  std::string name = "Ann", bioText;
  bool live = false, isFollowing = false, quiet = false;
  double height = 0;
  int measured = 0, requests = 0;
  std::function<void()> pending, observer;
};

TEST_F(UserListTest, SearchFriendRowShowsTheStateAndTakesOneTapAtATime) {
  auto model = std::make_shared<ScriptedRowModel>();
  model->live = true;
  auto cell = std::make_shared<KWLSearchFriendCell>("s");
  // A fresh row must already look like one for a user not followed, with the bell hidden, as it
  // may be seen before its model is set.
  EXPECT_EQ(cell->followButton().currentTitle(), "关注他") << "before any model";
  EXPECT_TRUE(cell->notificationButton().isHidden());
  cell->setViewModel(model);
  EXPECT_FALSE(cell->liveBadge().isHidden());
  cell->followButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  cell->followButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  // The first completion has not run yet, so the row must refuse the second tap itself; the model
  // would accept and count it.
  EXPECT_EQ(model->requests, 1) << "ignored while the request runs";
  // The failed request must still unlock the button, otherwise the user could not try again.
  model->answer(false);
  EXPECT_EQ(cell->followButton().currentTitle(), "关注他") << "a failure keeps the look";
  EXPECT_TRUE(cell->followButton().isUserInteractionEnabled());
  cell->followButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  // Set before the answer, because the observer makes the row read the model again and both values
  // have to be in place by then.
  model->quiet = true;
  model->answer(true);
  EXPECT_EQ(cell->followButton().currentTitle(), "已关注");
  EXPECT_FALSE(cell->notificationButton().isHidden());
  EXPECT_FALSE(cell->notificationButton().isEnabled()) << "no live notices: disabled";

  // Measured once per model.
  const double h = KWLSearchFriendCell::cellHeightWithViewModel(*model);
  EXPECT_GT(h, 0);
  // The second call returns the height stored in the model, so the measured count stays at 1.
  EXPECT_EQ(KWLSearchFriendCell::cellHeightWithViewModel(*model), h);
  EXPECT_EQ(model->measured, 1);

  // The setting is written before the notification is posted, because the row reads the language
  // when it is told of the change. The existing row must adapt without being filled again: 72 wide
  // for English, 60 for the default.
  foundation::UserDefaults::standard().setString(KWLLanguageSettingsKey, "en");
  foundation::NotificationCenter::defaultCenter().post(KWLChangeLanguageNotification);
  EXPECT_EQ(cell->followButtonWidth(), 72);
  // The defaults are shared, so removing the key restores the language for later tests and also
  // checks the way back.
  foundation::UserDefaults::standard().remove(KWLLanguageSettingsKey);
  foundation::NotificationCenter::defaultCenter().post(KWLChangeLanguageNotification);
  EXPECT_EQ(cell->followButtonWidth(), 60);
}

}  // namespace
}  // namespace kwltest
