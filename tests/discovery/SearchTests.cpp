// User search and recommended users against the fake API server: what a query sends
// (blank, spaces kept, wildcards, Chinese), pages that stay with their query, suggestions
// that arrive late, follow-all without oneself, and follows that fail.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/core/KWLUtility.h"
#include "app/ui/KWLEmptyView.h"
#include "platform/ui/NavigationItem.h"
#include "discovery/ranks/KWLRankCellViewModel.h"
#include "discovery/search/KWLRecommendFocusViewController.h"
#include "discovery/search/KWLSearchBar.h"
#include "discovery/search/KWLSearchViewController.h"
#include "discovery/search/KWLSearchViewModel.h"
#include "models/app/KWLUser.h"
#include "platform/foundation/Json.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "tests/discovery/FeedTestSupport.h"
#include "tests/support/TestEnvironment.h"

namespace kwltest {
namespace {

// Drives the search and recommendation code with replies of the fake API and checks both what was
// sent and what is shown. Small builders make the JSON, from one user to a whole search reply, and
// two readers turn a request body and a model's rows into values that compare easily. Replies
// arrive through the main loop, so a test starts an action, pumps until a visible sign of its end,
// and only then compares. The harder cases depend on that timing: a late reply, a page that
// follows its query, and a follow that fails after the screen has shown it.
std::string userJson(std::int64_t id, const std::string& extra = "") {
  return R"({"id": )" + std::to_string(id) + R"(, "username": "user )" + std::to_string(id) + R"(")" +
         (extra.empty() ? "" : ", " + extra) + "}";
}

// Gives a complete JSON array, brackets included, and "[]" for no ids, so it can be put directly
// after a key.
std::string list(const std::vector<std::int64_t>& ids) {
  std::string out;
  for (auto id : ids) out += (out.empty() ? "" : ", ") + userJson(id);
  return "[" + out + "]";
}

// An empty next becomes JSON null, which marks the last page; any other text is quoted and becomes
// the address of the following page.
std::string searchReply(const std::vector<std::int64_t>& ids, const std::string& next) {
  return R"({"meta": {"next_url": )" + (next.empty() ? std::string("null") : "\"" + next + "\"") +
         R"(}, "data": {"users": )" + list(ids) + "}}";
}

// The last argument turns parse exceptions off, so a malformed body gives a discarded value here
// instead of throwing.
foundation::Value bodyOf(const FakeRequest& request) { return foundation::Value::parse(request.body, nullptr, false); }

// Flattens the sections in the order they are shown, so one comparison checks the rows and their
// order. A row without an id counts as 0.
std::vector<std::int64_t> rowIDs(const KWLSearchViewModel& model) {
  std::vector<std::int64_t> ids;
  for (long s = 0; s < model.numberOfSections(); ++s) {
    for (long r = 0; r < model.numberOfFriendCellViewModelsWithSection(s); ++r) {
      ids.push_back(model.friendCellViewModelAtIndexPath(s, r)->user()->userID().value_or(0));
    }
  }
  return ids;
}

class SearchTest : public FeedTest {
 protected:
  void SetUp() override {
    FeedTest::SetUp();
    // The default is no friends at all. A test that needs suggestions routes this path again
    // before it activates the model or shows a screen.
    api.route("/api/v4/getFriends", FakeReply::json(R"({"data": {"contact_friends": [], "weibo_friends": [], "facebook_friends": []}})"));
    model = std::make_shared<KWLSearchViewModel>();
    // Subscribed before a test does anything, so reloads holds the signals from the very first
    // one.
    subscription = model->searchSubject().subscribe([this](const KWLSearchReload& r) { reloads.push_back(r); });
  }
  void TearDown() override {
    // The callback writes into this fixture, so it is cut off first; then the model goes, while
    // the base class still has its surroundings in place.
    subscription->dispose();
    model.reset();
    FeedTest::TearDown();
  }
  bool waitForReloads(std::size_t n) { return pumpUntil([&] { return reloads.size() >= n; }); }
  std::shared_ptr<KWLSearchViewModel> model;
  std::vector<KWLSearchReload> reloads;
  rx::DisposablePtr subscription;
};

TEST_F(SearchTest, AQuerySendsItsTextAsTypedAndABlankOneSendsNothing) {
  api.route("/api/v4/searchUsers", FakeReply::json(searchReply({5}, "")));
  // An empty second value means that nothing may be sent. Four of the eight rows are blank in
  // different ways, full-width spaces among them; the other four must arrive exactly as typed.
  const std::pair<std::string, std::optional<std::string>> rows[] = {
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"\t\n", std::nullopt},
      {"\u3000 \u3000", std::nullopt},  // full-width spaces
      {" ab ", " ab "},                 // spaces kept
      {"%_", "%_"},
      {"张三", "张三"},
      {"a'b\"c", "a'b\"c"},
  };
  // Number of searches expected so far. Blank rows leave it alone, so it ends at 4.
  std::size_t sent = 0;
  for (const auto& [text, q] : rows) {
    SCOPED_TRACE(text);
    model->fetchSearchUser(text, true);
    if (!q) {
      // Runs what the call may have queued before the count is compared, so a request sent a
      // moment later by that work is noticed as well.
      drainMainQueue();
      EXPECT_EQ(api.requestsTo("/api/v4/searchUsers").size(), sent);
      continue;
    }
    ASSERT_TRUE(api.waitForRequests(sent + 1));
    ++sent;
    // Lets one search end before the next row starts, so back() is the request of the row being
    // checked.
    ASSERT_TRUE(pumpUntil([&] { return !model->isSearching(); }));
    EXPECT_EQ(bodyOf(api.requestsTo("/api/v4/searchUsers").back())["q"], *q);
  }
}

TEST_F(SearchTest, PagesStayWithTheirQueryAndANewSearchStartsOver) {
  api.route("/api/v4/searchUsers", [](const FakeRequest& request) {
    // The second page is recognised by its query string alone; any other request is answered as a
    // first page, whatever its text.
    if (request.query == "page=2") return FakeReply::json(searchReply({3, 4}, ""));
    return FakeReply::json(searchReply({1, 2}, "/api/v4/searchUsers?page=2"));
  });
  model->fetchSearchUser("ab", true);
  ASSERT_TRUE(pumpUntil([&] { return model->isSearch(); }));
  // False asks for the next page, and the text passed with it must be ignored in favour of the
  // query that began the list.
  model->fetchSearchUser("typed since", false);  // the field holds other text by now
  // Two rows of the first page and two of the second: the next page is added to the list, not put
  // in its place.
  ASSERT_TRUE(pumpUntil([&] { return rowIDs(*model).size() == 4; }));
  const auto requests = api.requestsTo("/api/v4/searchUsers");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].query, "page=2");
  EXPECT_EQ(bodyOf(requests[1])["q"], "ab") << "a next page carries its own query";
  // The second reply had a null next_url, so the list is at its end.
  EXPECT_TRUE(model->loadFinish());

  model->fetchSearchUser("cd", true);
  ASSERT_TRUE(api.waitForRequests(api.requestCount() + 0));
  // The number of requests is part of the condition because isSearching() alone says nothing about
  // which search has ended.
  ASSERT_TRUE(pumpUntil([&] { return api.requestsTo("/api/v4/searchUsers").size() == 3 && !model->isSearching(); }));
  // An empty query string shows that the page address of the earlier search was dropped.
  EXPECT_EQ(api.requestsTo("/api/v4/searchUsers")[2].query, "");
  EXPECT_EQ(rowIDs(*model), (std::vector<std::int64_t>{1, 2})) << "only the new query's first page";
  // The new first page names a next one, so the end reached by the old query must not carry over.
  EXPECT_FALSE(model->loadFinish());
}

TEST_F(SearchTest, ALateSuggestionReplyDoesNotReplaceResults) {
  // The suggestion reply is held until the search results are shown.
  auto searched = std::make_shared<std::atomic<bool>>(false);
  // Set by the handler just before it answers. Both flags are atomic and shared, because the
  // handler runs while the test goes on and may hold them longer than the test does.
  auto answered = std::make_shared<std::atomic<bool>>(false);
  api.route("/api/v4/getFriends", [searched, answered](const FakeRequest&) {
    // The wait is limited to five seconds, so a search that fails does not hold the handler for
    // good.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!searched->load() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    answered->store(true);
    return FakeReply::json(R"({"data": {"contact_friends": )" + list({8, 9}) +
                           R"(, "weibo_friends": [], "facebook_friends": []}})");
  });
  api.route("/api/v4/searchUsers", FakeReply::json(searchReply({1}, "")));
  // Activation asks for the suggestions first and the search follows, so the older request is the
  // one that is answered last.
  model->setActive(true);
  model->fetchSearchUser("x", true);
  ASSERT_TRUE(pumpUntil([&] { return model->isSearch(); }));
  searched->store(true);
  ASSERT_TRUE(pumpUntil([&] { return answered->load(); }));
  // The reply is on its way back; give the main loop a bounded chance to apply it.
  const auto reloadsBefore = reloads.size();
  // The result is left unchecked on purpose: a model that drops the late reply need not signal a
  // reload, so running out of time is also a good outcome. What counts is the state afterwards.
  pumpUntil([&] { return reloads.size() > reloadsBefore; }, std::chrono::milliseconds(500));
  EXPECT_TRUE(model->isSearch());
  // Had the late reply been applied, ids 8 and 9 would stand here.
  EXPECT_EQ(rowIDs(*model), (std::vector<std::int64_t>{1}));
}

TEST_F(SearchTest, SuggestionSectionsKeepTheirOrderAndFollowAllLeavesOutOneself) {
  // The first group is empty and gets no section, so Weibo is section 0 and Facebook section 1. Id
  // 42 is oneself and is there to be left out of the follow-all.
  api.route("/api/v4/getFriends", FakeReply::json(R"({"data": {"contact_friends": [], "weibo_friends": )" +
                                                  list({3, 42}) + R"(, "facebook_friends": )" + list({4}) + "}}"));
  // Read by the handler at each request, so changing it later turns the same route from failure to
  // success.
  int status = 500;
  // The server names whom it followed: user 4 blocks the caller and is left out.
  api.route("/api/v4/followUsers", [&status](const FakeRequest&) {
    return FakeReply::json(R"({"data": {"followed_user_ids": [3]}})", status);
  });
  auto screen = std::make_shared<KWLSearchViewController>(model);
  window->setRootViewController(std::make_shared<ui::NavigationController>(screen));
  window->layoutIfNeeded();
  ASSERT_TRUE(pumpUntil([&] { return model->numberOfSections() == 2; }));
  EXPECT_EQ(model->titleArray(), (std::vector<std::string>{KWLLocalizedString("微博好友"), KWLLocalizedString("Facebook 好友")}));
  auto header = screen->viewForHeader(screen->tableView(), 0);
  ASSERT_TRUE(header);
  auto* label = dynamic_cast<ui::Label*>(header->subviews().at(0).get());
  ASSERT_TRUE(label);
  // The count is 2 because the header counts every row of the section, oneself included, although
  // follow-all leaves that row out.
  EXPECT_EQ(label->text(), KWLLocalizedString("微博好友") + "（2）");
  ASSERT_TRUE(screen->followAllBtn());
  EXPECT_FALSE(screen->followAllBtn()->isHidden());
  EXPECT_TRUE(screen->viewForHeader(screen->tableView(), 1)->subviews().at(1)->isHidden()) << "only section 0 has the button";
  // Held across both attempts, so the checks follow one button from failure to success.
  auto button = screen->followAllBtn();

  screen->followAll();
  ASSERT_TRUE(api.waitForRequests(api.requestCount()));
  // Taps are accepted again once the failed reply has been handled. The request is checked as
  // well, since the button also accepts taps before anything is sent.
  ASSERT_TRUE(pumpUntil([&] { return !api.requestsTo("/api/v4/followUsers").empty() && button->isUserInteractionEnabled(); }));
  // Ids of both sections go out in one request, in the order shown and without 42.
  EXPECT_EQ(bodyOf(api.requestsTo("/api/v4/followUsers").at(0))["user_ids"], foundation::Value::parse("[3, 4]"));
  EXPECT_FALSE(button->isSelected()) << "a failed follow-all can be tapped again";
  EXPECT_FALSE(model->friendCellViewModelAtIndexPath(0, 0)->following());

  // The reply's body stays the same in both attempts; only the status differs, so the failed one
  // could not have marked user 3 by its body.
  status = 200;
  screen->followAll();
  ASSERT_TRUE(pumpUntil([&] { return button->isHidden(); }));
  EXPECT_TRUE(model->friendCellViewModelAtIndexPath(0, 0)->following());
  // The button is hidden by now although user 4 is still not followed: the call succeeded as a
  // whole, and each row goes by the ids in the reply.
  EXPECT_FALSE(model->friendCellViewModelAtIndexPath(1, 0)->following()) << "only whom the server followed";
}

TEST_F(SearchTest, NoResultShowsTheNoResultsTextAndHidesTheBlankView) {
  api.route("/api/v4/searchUsers", FakeReply::json(searchReply({}, "")));
  auto screen = std::make_shared<KWLSearchViewController>(model);
  window->setRootViewController(std::make_shared<ui::NavigationController>(screen));
  window->layoutIfNeeded();
  // Two different views are involved: the blank view stands for having no suggestions, the empty
  // view for a search without results. They must not be visible together.
  ASSERT_TRUE(pumpUntil([&] { return screen->blankView() != nullptr; }));
  EXPECT_FALSE(screen->blankView()->isHidden()) << "no suggestions at all";
  screen->searchBar().setText("nobody");
  screen->searchBarSearchButtonClicked();
  ASSERT_TRUE(pumpUntil([&] { return screen->emptyView() != nullptr; }));
  EXPECT_FALSE(screen->emptyView()->isHidden());
  EXPECT_TRUE(screen->blankView()->isHidden());
  auto* label = dynamic_cast<ui::Label*>(screen->emptyView()->subviews().at(0).get());
  ASSERT_TRUE(label);
  EXPECT_EQ(label->text(), KWLLocalizedString("没有搜索到相关信息"));
}

// Kept apart from SearchTest because the recommendation screen needs no search model.
class RecommendTest : public FeedTest {};

TEST_F(RecommendTest, AFailedFollowShowsTheServersStateAgainAndAFailedFollowAllCanBeRetried) {
  // is_following is served as 0 and 1 here instead of false and true, and the list of users not
  // yet followed has to come out right from the numbers.
  api.route("/api/v4/getRecommendedUsers",
            FakeReply::json(R"({"data": {"users": [)" + userJson(5, R"("is_following": 0, "bio": "hi")") + ", " +
                            userJson(6, R"("is_following": 1)") + "]}}"));
  api.route("/api/v4/followUser", FakeReply::json("{}", 500));
  api.route("/api/v4/followUsers", FakeReply::json("{}", 500));
  auto screen = std::make_shared<KWLRecommendFocusViewController>();
  window->setRootViewController(std::make_shared<ui::NavigationController>(screen));
  window->layoutIfNeeded();
  // The data and the table are both waited for, since the cell at row 0 is used below.
  ASSERT_TRUE(pumpUntil([&] { return screen->dataArr().size() == 2 && screen->tableView().numberOfRows(0) == 2; }));
  EXPECT_EQ(screen->unFocusUserIdArr(), (std::vector<std::int64_t>{5}));
  ASSERT_TRUE(screen->followAllButton());
  EXPECT_TRUE(screen->followAllButton()->isEnabled());
  EXPECT_EQ(screen->skipButton()->titleForState(ui::ControlStates::Normal), KWLLocalizedString("跳过"));

  auto cell = std::dynamic_pointer_cast<KWLRecommendFocusTableViewCell>(screen->tableView().cellForRow({0, 0}));
  ASSERT_TRUE(cell);
  cell->focusBtnClicked();
  // Checked without pumping in between: the cell shows the follow at once, before the server has
  // answered, and the skip button changes with it.
  EXPECT_EQ(cell->focusBtn().titleForState(ui::ControlStates::Normal), " " + KWLLocalizedString("已关注"));
  EXPECT_EQ(screen->skipButton()->titleForState(ui::ControlStates::Normal), KWLLocalizedString("完成"));
  ASSERT_TRUE(pumpUntil([&] {
    // The cell is looked up again at each pass, because a reload may put another cell object in
    // the row and the old one would keep its old title.
    auto now = std::dynamic_pointer_cast<KWLRecommendFocusTableViewCell>(screen->tableView().cellForRow({0, 0}));
    return !api.requestsTo("/api/v4/followUser").empty() && now &&
           now->focusBtn().titleForState(ui::ControlStates::Normal) == " " + KWLLocalizedString("关注");
  })) << "a failed follow is not shown as a success";

  screen->focusAllBtnClicked();
  // Off while the request is under way, which keeps a second tap from sending it again; the
  // failure turns it back on.
  EXPECT_FALSE(screen->followAllButton()->isEnabled());
  ASSERT_TRUE(pumpUntil([&] { return !api.requestsTo("/api/v4/followUsers").empty() && screen->followAllButton()->isEnabled(); }));
  // User 5 is in the request, so the failed single follow put that user back among those not yet
  // followed.
  EXPECT_EQ(bodyOf(api.requestsTo("/api/v4/followUsers").at(0))["user_ids"], foundation::Value::parse("[5]"));
}

TEST_F(RecommendTest, FollowAllMarksOnlyTheUsersTheServerFollowed) {
  api.route("/api/v4/getRecommendedUsers",
            FakeReply::json(R"({"data": {"users": [)" + userJson(5, R"("is_following": 0)") + ", " +
                            userJson(6, R"("is_following": 1)") + ", " + userJson(7, R"("is_following": 0)") + "]}}"));
  // User 7 blocks the caller: the server follows only user 5.
  api.route("/api/v4/followUsers", FakeReply::json(R"({"data": {"followed_user_ids": [5]}})"));
  auto screen = std::make_shared<KWLRecommendFocusViewController>();
  window->setRootViewController(std::make_shared<ui::NavigationController>(screen));
  window->layoutIfNeeded();
  ASSERT_TRUE(pumpUntil([&] { return screen->dataArr().size() == 3 && screen->tableView().numberOfRows(0) == 3; }));
  screen->focusAllBtnClicked();
  // Waits for the flag of user 5. All marks come from the same reply, so user 7 can be checked
  // right after it.
  ASSERT_TRUE(pumpUntil([&] { return screen->dataArr().at(0)->isFollowing().value_or(false); }));
  // User 6 is followed already and is not sent; 5 and 7 are.
  EXPECT_EQ(bodyOf(api.requestsTo("/api/v4/followUsers").at(0))["user_ids"], foundation::Value::parse("[5, 7]"));
  EXPECT_FALSE(screen->dataArr().at(2)->isFollowing().value_or(false)) << "user 7 was not followed";
  // User 7 stays in the list, so another follow-all would ask for that user again.
  EXPECT_EQ(screen->unFocusUserIdArr(), (std::vector<std::int64_t>{7}));
  // Lays the window out first, so that a reloaded row has its cell. Without a cell it returns an
  // empty string, which matches neither title and keeps the wait going.
  const auto title = [&](long row) {
    window->layoutIfNeeded();
    auto cell = std::dynamic_pointer_cast<KWLRecommendFocusTableViewCell>(screen->tableView().cellForRow({0, row}));
    return cell ? cell->focusBtn().titleForState(ui::ControlStates::Normal).value_or("") : std::string();
  };
  ASSERT_TRUE(pumpUntil([&] { return title(0) == " " + KWLLocalizedString("已关注"); })) << title(0);
  EXPECT_EQ(title(2), " " + KWLLocalizedString("关注"));
}

}  // namespace
}  // namespace kwltest
