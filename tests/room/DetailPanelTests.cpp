// The room detail panel: pages of online viewers by "meta.next_url" (the end of the list
// stays the end; before any reply the first page is asked for), the 2 s hold between
// requests, the details shown, the viewer's "more" sheet with the admin actions and their
// confirmations.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "models/app/KWLBroadcast.h"
#include "models/app/KWLUser.h"
#include "platform/foundation/Json.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Renderer.h"
#include "room/KWLBDBroadcasterView.h"
#include "room/KWLBDPlayerView.h"
#include "room/KWLBroadcastDetailViewController.h"
#include "tests/room/RoomTestSupport.h"

namespace kwltest {
namespace {

// The path without its query. Requests for every page are counted together under it, and the page
// asked for is read from the query.
constexpr const char* kViewers = "/api/v4/getBroadcastOnlineViewers";

// Runs the panel against a fake server. page() stores replies, show() puts a viewer's panel in the
// window, which is enough to send the first request when the broadcast has an id, and answered()
// waits until a reply has been taken. ids() and paths() then tell what the list holds and what was
// asked for. A test stores its replies before the request that needs them.
class DetailPanelTest : public RoomTest {
 protected:
  void SetUp() override {
    RoomTest::SetUp();
    signIn(42);
    api.route(kViewers, [this](const FakeRequest& r) {
      // The handler reads the replies while a test may be storing one, so both sides take the
      // lock.
      std::lock_guard<std::mutex> guard(lock);
      // No query means the first page; otherwise the page is what follows the first '=', so
      // "page=2" looks up "2". A page nobody stored gets a successful reply with no viewers and no
      // next_url.
      const std::string page = r.query.empty() ? "1" : r.query.substr(r.query.find('=') + 1);
      const auto it = pages.find(page);
      return it == pages.end() ? FakeReply::json(R"({"meta": {}, "data": {"viewers": []}})") : it->second;
    });
  }
  // nextUrl is pasted in as raw JSON: a string must bring its own quotes, while null or 7 go in
  // bare. That lets a test send values that aren't strings. Storing a number again replaces its
  // reply.
  void page(const std::string& number, const std::string& userIds, const std::string& nextUrl) {
    std::string viewers;
    std::string id;
    // The added comma closes the last id: "1,2" is read as "1,2," and gives two viewers. An empty
    // list becomes a lone comma, which the check for an empty id skips.
    for (char c : userIds + ",") {
      if (c != ',') {
        id += c;
        continue;
      }
      if (id.empty()) continue;
      viewers += (viewers.empty() ? "" : ",") + std::string(R"({"id": )") + id +
                 R"(, "username": "u", "avatar_url": "http://img.example/)" + id + R"(.jpg"})";
      id.clear();
    }
    std::lock_guard<std::mutex> guard(lock);
    pages[number] = FakeReply::json(R"({"meta": {"next_url": )" + nextUrl + R"(}, "data": {"viewers": [)" + viewers +
                                    "]}}");
  }
  std::shared_ptr<KWLBroadcastDetailViewController> show(const std::string& broadcastJson) {
    auto b = KWLBaseModel::objectWithKeyValues<KWLBroadcast>(*foundation::parseJson(broadcastJson));
    // Type 0 is the viewer's panel. The window is handed just the view, so the caller keeps the
    // returned pointer for as long as it uses the panel.
    auto panel = std::make_shared<KWLBroadcastDetailViewController>(b, 0);
    panel->view()->setFrame({0, 0, 375, 667});
    window->addSubview(panel->view());
    window->layoutIfNeeded();
    return panel;
  }
  // Waits for `count` requests to the viewers path and for the panel to take the reply.
  void answered(KWLBroadcastDetailViewController& panel, std::size_t count) {
    ASSERT_TRUE(api.waitForRequests(count));
    // The wait is over once enough requests have come; this check also catches one too many. A
    // failed assertion leaves this helper, not the test that called it.
    ASSERT_EQ(api.requestsTo(kViewers).size(), count);
    const auto before = panel.pagingState();
    const auto users = panel.mainView().usersArray().size();
    // Either sign will do, since a reply may change just one of them: a list already at its end
    // can get new users and stay at endOfList. If neither changes, the wait runs its full two
    // seconds without failing.
    pumpUntil([&] { return panel.pagingState() != before || panel.mainView().usersArray().size() != users; },
              std::chrono::milliseconds(2000));
  }
  // Every id is followed by a space, the last one too, hence "1 2 ". A user without an id shows as
  // -1.
  std::string ids(KWLBroadcastDetailViewController& panel) {
    std::string s;
    for (const auto& u : panel.mainView().usersArray()) s += std::to_string(u->userID().value_or(-1)) + " ";
    return s;
  }
  std::vector<std::string> paths() {
    std::vector<std::string> out;
    for (const auto& r : api.requestsTo(kViewers)) out.push_back(r.query);
    return out;
  }
  std::mutex lock;
  std::map<std::string, FakeReply> pages;
};

TEST_F(DetailPanelTest, PagesFollowNextUrlAndTheEndOfTheListStaysTheEnd) {
  page("1", "1,2", R"("/api/v4/getBroadcastOnlineViewers?page=2")");
  page("2", "3,4", "null");
  auto panel = show(R"({"id": 9})");
  answered(*panel, 1);
  EXPECT_EQ(ids(*panel), "1 2 ");
  EXPECT_EQ(panel->pagingState(), KWLBroadcastDetailViewController::PagingState::moreAfter);

  panel->loadNextPage();  // within 2 s of the reply: held
  EXPECT_EQ(api.requestsTo(kViewers).size(), 1u);
  advanceSeconds(2);
  panel->loadNextPage();
  answered(*panel, 2);
  EXPECT_EQ(ids(*panel), "1 2 3 4 ");
  EXPECT_EQ(panel->pagingState(), KWLBroadcastDetailViewController::PagingState::endOfList);

  advanceSeconds(2);
  panel->loadNextPage();  // the end: nothing more, and page 1 is not reloaded over the list
  // The condition never holds, so this just keeps the queue running for 100 ms, time for an
  // unwanted request to show up before the count is checked.
  pumpUntil([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(api.requestsTo(kViewers).size(), 2u);
  EXPECT_EQ(ids(*panel), "1 2 3 4 ");
  EXPECT_EQ(paths(), (std::vector<std::string>{"", "page=2"}));

  // A later showing asks for the first page again, which replaces the list.
  page("1", "5", "null");
  // Without a URL the call starts from the first page even at endOfList, where loadNextPage() does
  // nothing.
  panel->loadBroadcastViewersWithURL(std::nullopt);
  answered(*panel, 3);
  EXPECT_EQ(ids(*panel), "5 ");
}

TEST_F(DetailPanelTest, WhatCountsAsTheEndOfTheList) {
  // The list goes on when next_url is a string with something in it. Null, an empty string and a
  // number all end it.
  const std::vector<std::pair<std::string, KWLBroadcastDetailViewController::PagingState>> rows = {
      {"null", KWLBroadcastDetailViewController::PagingState::endOfList},
      {R"("")", KWLBroadcastDetailViewController::PagingState::endOfList},
      {"7", KWLBroadcastDetailViewController::PagingState::endOfList},
      {R"("/api/v4/getBroadcastOnlineViewers?page=2")", KWLBroadcastDetailViewController::PagingState::moreAfter},
  };
  // The server's record of requests runs through all rows, so the expected count grows by one with
  // each panel.
  std::size_t requests = 0;
  for (const auto& [next, state] : rows) {
    SCOPED_TRACE(next);
    page("1", "1", next);
    auto panel = show(R"({"id": 9})");
    answered(*panel, ++requests);
    EXPECT_EQ(panel->pagingState(), state);
    panel->view()->removeFromSuperview();
    advanceSeconds(2);
  }
}

TEST_F(DetailPanelTest, BeforeAnyReplyTheStripsEndAsksForTheFirstPage) {
  {
    std::lock_guard<std::mutex> guard(lock);
    // Stored directly because page() builds successful replies, and this one has to fail with
    // status 500.
    pages["1"] = FakeReply::json(R"({"meta": {"success": false, "error_message": "x"}})", 500);
  }
  auto panel = show(R"({"id": 9})");
  ASSERT_TRUE(api.waitForRequests(1));
  ASSERT_TRUE(pumpUntil([&] { return panel->isLoading(); }));
  advanceSeconds(0.1);
  pumpUntil([] { return false; }, std::chrono::milliseconds(300));  // the failure arrives
  advanceSeconds(2);
  EXPECT_FALSE(panel->isLoading());
  // A failed reply must not pass for the end of the list. The state stays as it was before, so the
  // next loadNextPage() asks for the first page again, which is why both recorded queries are
  // empty.
  EXPECT_EQ(panel->pagingState(), KWLBroadcastDetailViewController::PagingState::noReplyYet);
  page("1", "1,2", "null");
  panel->loadNextPage();
  answered(*panel, 2);
  EXPECT_EQ(paths(), (std::vector<std::string>{"", ""}));
  EXPECT_EQ(ids(*panel), "1 2 ");
}

TEST_F(DetailPanelTest, NoIdentifierNoRequest) {
  auto panel = show(R"({"title": "t"})");
  pumpUntil([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(api.requestsTo(kViewers).size(), 0u);
}

TEST_F(DetailPanelTest, ViewerPanelShowsTheBroadcastAndATappedUserGoesToTheCard) {
  page("1", "1,2", "null");
  auto panel = show(R"({"id": 9, "title": "夜歌", "n_watching": 12, "n_watched": 3456, "n_likes": 12345,
                       "user": {"id": 5, "username": "host", "avatar_url": "http://img.example/5.jpg"}})");
  std::vector<std::int64_t> shown;
  panel->setShowUserCard([&](std::shared_ptr<KWLUser> u) { shown.push_back(u->userID().value_or(-1)); });
  answered(*panel, 1);
  // The cast holds because show() creates type 0; a broadcaster's panel has a different main view.
  auto& view = static_cast<KWLBDPlayerView&>(panel->mainView());
  EXPECT_EQ(view.broadcastTitleLabel().text(), "夜歌");
  EXPECT_EQ(view.viewedNumLabel().text(), "12人在线 / 3456人看过");
  // Likes are grouped by thousands, while the viewer counts above are printed plain: 3456, not
  // 3,456.
  EXPECT_EQ(view.likeNumLabel().text(), "12,345");
  EXPECT_EQ(view.timeTipTitleLabel().text(), "已直播");
  // The panel sits at the bottom edge: 667 - 155 = 512. The touch button fills the 512 points
  // above it, so the two meet without overlapping.
  EXPECT_EQ(view.frame(), (ui::Rect{0, 667 - 155, 375, 155}));
  EXPECT_EQ(panel->bgTouchBtn().frame(), (ui::Rect{0, 0, 375, 667 - 155}));
  view.broadcasterIconButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  // The argument is a position in the list, not an id: 1 is the second viewer, whose id is 2.
  // Position 7 is past the end and reports nobody, so the card is asked for users 5 and 2.
  view.userTouched(1);
  view.userTouched(7);  // no such viewer
  EXPECT_EQ(shown, (std::vector<std::int64_t>{5, 2}));

  window->layoutIfNeeded();
  ui::Renderer renderer(2);
  renderer.render(*window);
  const std::string png = dataRoot().path() + "/detail_panel.png";
  ASSERT_TRUE(renderer.writePng(png).ok());
  EXPECT_GT(std::filesystem::file_size(png), 2000u);
  if (const char* keep = std::getenv("KWL_SCREENSHOT_DIR")) {
    ASSERT_TRUE(renderer.writePng(std::string(keep) + "/detail_panel.png").ok());
  }
}

TEST_F(DetailPanelTest, MoreSheetOffersAdminActionsOnlyToAdminsAndEachIsConfirmed) {
  struct Row {
    std::string permissions;
    std::vector<std::string> buttons;
  };
  // Reporting and cancelling are offered to everyone; "forbid_broadcast" puts the three admin
  // actions between them.
  const std::vector<Row> rows = {
      {"[]", {"举报", "取消"}},
      {R"(["forbid_broadcast"])", {"举报", "停播", "停播并封号", "警告", "取消"}},
  };
  for (const auto& row : rows) {
    auto panel = show(R"({"id": 9, "user_permissions": )" + row.permissions + "}");
    auto& view = static_cast<KWLBDPlayerView&>(panel->mainView());
    view.showMore();
    auto sheet = view.moreSheet();
    ASSERT_TRUE(sheet);
    std::vector<std::string> titles;
    for (long i = 0; i < sheet->numberOfButtons(); ++i) titles.push_back(sheet->buttonTitleAtIndex(i));
    EXPECT_EQ(titles, row.buttons);
    sheet->tapButtonWithTitle("取消");
  }
  // Cancel in the confirmation sends nothing; "确定" sends the chosen action.
  api.route("/api/v4/stopBroadcast", FakeReply::json(R"({"meta": {}, "data": {"broadcast": {"id": 9}}})"));
  auto panel = show(R"({"id": 9, "user_permissions": ["forbid_broadcast"]})");
  auto& view = static_cast<KWLBDPlayerView&>(panel->mainView());
  view.showMore();
  ASSERT_TRUE(view.moreSheet()->tapButtonWithTitle("停播并封号"));
  ASSERT_TRUE(view.confirmAlert());
  EXPECT_EQ(view.confirmAlert()->title(), "确定要停播并封号吗");
  ASSERT_TRUE(view.confirmAlert()->tapButtonWithTitle("取消"));
  // The sheet has to be opened again, as the cancelled confirmation ended the first attempt.
  view.showMore();
  ASSERT_TRUE(view.moreSheet()->tapButtonWithTitle("停播并封号"));
  ASSERT_TRUE(view.confirmAlert()->tapButtonWithTitle("确定"));
  // The count covers the whole test, so exactly one request also proves that the cancelled attempt
  // sent nothing.
  ASSERT_TRUE(pumpUntil([&] { return api.requestsTo("/api/v4/stopBroadcast").size() == 1; }));
  auto body = *foundation::parseJson(api.requestsTo("/api/v4/stopBroadcast")[0].body);
  EXPECT_EQ(body["broadcast_id"], 9);
  // Stopping with a ban goes to the stopBroadcast path, and this flag in the body carries the ban.
  EXPECT_EQ(body["blacklist_user"], true);
}

TEST_F(DetailPanelTest, BroadcasterPanelButtonsAndUntitledBroadcast) {
  // Built by hand because show() creates the viewer's type. The broadcast has no title, so the
  // label is made from the host's name instead.
  auto b = KWLBaseModel::objectWithKeyValues<KWLBroadcast>(
      *foundation::parseJson(R"({"id": 9, "n_watching": 1, "n_watched": 2, "user": {"id": 5, "username": "阿明"}})"));
  auto panel = std::make_shared<KWLBroadcastDetailViewController>(b, KWLBroadcastDetailViewController::kBroadcasterType);
  std::vector<unsigned long> actions;
  panel->setDetailButtonTouchDown([&](unsigned long a) { actions.push_back(a); });
  panel->view()->setFrame({0, 0, 375, 667});
  window->addSubview(panel->view());
  window->layoutIfNeeded();
  auto& view = static_cast<KWLBDBroadcasterView&>(panel->mainView());
  EXPECT_EQ(view.frame(), (ui::Rect{0, 667 - 197, 375, 197}));
  EXPECT_EQ(view.broadcastTitleLabel().text(), "阿明 正在直播");
  EXPECT_EQ(view.viewedNumLabel().text(), "1人在线 / 2人看过");

  view.changeForeCamera();
  view.changeForeCamera();  // within 1.5 s: ignored
  advanceSeconds(1.5);
  view.changeForeCamera();
  view.shareBroadcast();
  // Action 1 is the camera and 2 is sharing. Three camera calls leave two entries, since the
  // second came within the 1.5 s hold.
  EXPECT_EQ(actions, (std::vector<unsigned long>{1, 1, 2}));

  // The same button changes its picture with the mode, and switching back restores the rotation
  // icon.
  panel->enableGoPro(true);
  EXPECT_EQ(view.foreCameraBtn().imageForState(ui::ControlStates::Normal)->name(), "b_camera_source");
  panel->enableGoPro(false);
  EXPECT_EQ(view.foreCameraBtn().imageForState(ui::ControlStates::Normal)->name(), "b_camera_rotation");
}

}  // namespace
}  // namespace kwltest
