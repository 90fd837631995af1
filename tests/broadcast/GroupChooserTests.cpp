// The chat-group chooser against scripted pages: the next page is asked for only near the
// end of the list, only once while a page is on its way, and never after a last page (no
// "meta.next_url", or null there); ticks survive a later page; confirm hands over the ticked
// groups in list order, back hands over nothing; a failed page keeps what was shown.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "app/ui/KWLBaseNavigationController.h"
#include "broadcast/KWLBroadSelectGroupController.h"
#include "models/chat/KWLChatGroup.h"
#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "tests/broadcast/BroadcastScreenshots.h"
#include "tests/room/RoomTestSupport.h"

namespace kwltest {
namespace {

// Ids run from `from` to `from + count - 1`, and each name ends in its own id: groupsJson(21, 2)
// gives the groups 21 and 22. A count of 0 gives "[]".
std::string groupsJson(int from, int count) {
  std::string out = "[";
  for (int i = from; i < from + count; ++i) {
    if (i > from) out += ",";
    out += R"({"id": )" + std::to_string(i) + R"(, "name": "群)" + std::to_string(i) +
           R"(", "owner_user_id": 42, "type": "group", "avatar_urls": []})";
  }
  return out + "]";
}

// Drives the chooser as the top of a navigation stack and records what it hands over. A test calls
// servePages(), or sets its own route, before open(), because the chooser asks for its first page
// once it is shown.
class GroupChooserTest : public RoomTest {
 protected:
  void SetUp() override {
    RoomTest::SetUp();
    // The same user id as the "owner_user_id" of the groups in groupsJson().
    signIn(42);
  }
  // Pages of `perPage` groups; page `lastPage` ends the list with `lastMeta` as its meta.
  void servePages(int perPage, int lastPage, const std::string& lastMeta) {
    api.route("/api/v4/getConversationsCreatedByMe", [perPage, lastPage, lastMeta](const FakeRequest& request) {
      // Only a query that begins with "page=" names a page: "page=2" is cut after five characters
      // and read as 2. The first request carries no such query and counts as page 1.
      const int page = request.query.rfind("page=", 0) == 0 ? std::stoi(request.query.substr(5)) : 1;
      const std::string meta = page >= lastPage ? lastMeta
                                                : R"({"next_url": "/api/v4/getConversationsCreatedByMe?page=)" +
                                                      std::to_string(page + 1) + R"("})";
      // Page 2 of 20 starts at (2 - 1) * 20 + 1 = 21, so ids go on across pages without a gap and
      // row r of the list holds id r + 1. The tests count on this when they turn tapped rows into
      // expected ids.
      return FakeReply::json(R"({"meta": )" + meta + R"(, "data": {"conversations": )" +
                             groupsJson((page - 1) * perPage + 1, perPage) + "}}");
    });
  }
  // Each call builds a new chooser and a new stack, but `answers` and `answer` keep their values
  // from the one before.
  void open() {
    chooser = std::make_shared<KWLBroadSelectGroupController>();
    chooser->setSelectedGroupBlock([this](KWLBroadSelectGroupController::Groups groups) {
      ++answers;
      answer = std::move(groups);
    });
    // The chooser is pushed above a plain root controller, so it is not the bottom of the stack
    // when it goes back.
    holder = std::make_shared<KWLBaseNavigationController>(std::make_shared<ui::ViewController>());
    window->setRootViewController(holder);
    holder->pushViewController(chooser, false);
    window->layoutIfNeeded();
  }
  // Counts the requests recorded so far, not those of the current chooser. A test that opens
  // several choosers has to compare with an earlier count.
  std::size_t pageRequests() { return api.requestsTo("/api/v4/getConversationsCreatedByMe").size(); }
  // Scrolls the list to its end, as a person dragging it would.
  void scrollToEnd() {
    // The layout comes first because the end is worked out from the content height, which has to
    // include the rows just loaded. The offset goes to 10 points before the end and then to the
    // end, so the list moves even when it already stood there. A list shorter than its view has
    // its end at 0.
    ui::TableView& table = chooser->tableView();
    window->layoutIfNeeded();
    const double end = std::max(0.0, table.contentSize().height - table.bounds().size.height);
    table.setContentOffset({0, std::max(0.0, end - 10)});
    table.setContentOffset({0, end});
  }
  std::vector<std::int64_t> ids(const KWLBroadSelectGroupController::Groups& groups) {
    std::vector<std::int64_t> out;
    // A missing answer gives an empty list here, just like an answer without groups; tests that
    // must tell them apart look at `answer` itself. A group without an id shows up as -1.
    for (const auto& g : groups.value_or(std::vector<std::shared_ptr<KWLChatGroup>>{})) out.push_back(g->groupID().value_or(-1));
    return out;
  }

  std::shared_ptr<KWLBroadSelectGroupController> chooser;
  std::shared_ptr<KWLBaseNavigationController> holder;
  int answers = 0;
  // Empty before any answer and also after going back, so only `answers` shows that the block was
  // called at all.
  KWLBroadSelectGroupController::Groups answer;
};

TEST_F(GroupChooserTest, PagesUntilTheEndOnceAtATimeAndKeepsTheTicks) {
  servePages(20, 2, R"({"next_url": null})");
  open();
  ASSERT_TRUE(pumpUntil([&] { return chooser->groups().size() == 20u; }));
  EXPECT_EQ(chooser->confirmButton().currentTitle(), "选择群组");
  EXPECT_FALSE(chooser->confirmButton().isEnabled());
  EXPECT_DOUBLE_EQ(chooser->confirmButton().alpha(), 0.8);
  EXPECT_EQ(pageRequests(), 1u) << "the first page only while the list's end is out of sight";

  // Row 3 is ticked before row 1 on purpose: they hold the ids 4 and 2, and the check after
  // confirming expects 2 before 4.
  chooser->tableView().userTappedRow({0, 3});
  chooser->tableView().userTappedRow({0, 1});
  EXPECT_EQ(chooser->confirmButton().currentTitle(), "选择群组（2）");
  EXPECT_TRUE(chooser->confirmButton().isEnabled());

  // Nothing pumps the main queue between the two scrolls, so the second one meets a chooser that
  // has not yet taken in the new page.
  scrollToEnd();
  scrollToEnd();  // again while the page is on its way
  ASSERT_TRUE(pumpUntil([&] { return chooser->groups().size() == 40u; }));
  EXPECT_EQ(pageRequests(), 2u) << "one request while a page loads";
  EXPECT_EQ(api.requestsTo("/api/v4/getConversationsCreatedByMe")[1].query, "page=2");
  EXPECT_FALSE(chooser->nextURL()) << "the last page names no next one";
  EXPECT_EQ(chooser->selectedMarks().size(), 40u);
  EXPECT_TRUE(chooser->selectedMarks()[3] && chooser->selectedMarks()[1]);
  // Row 25 lies on the second page, which fills rows 20 to 39; the marks have to grow with the
  // groups and leave those already set in place.
  EXPECT_FALSE(chooser->selectedMarks()[25]) << "new rows start unticked";
  EXPECT_EQ(chooser->tableView().indexPathsForSelectedRows().size(), 2u) << "the ticked rows still show their ticks";
  chooser->tableView().setContentOffset({0, -64});
  renderScreen(*window, "broadcast_group_chooser");

  scrollToEnd();
  // A request that must not happen cannot be waited for, so the queue is drained to give an
  // unwanted one its chance before the count.
  drainMainQueue();
  EXPECT_EQ(pageRequests(), 2u) << "nothing after the end of the list";

  chooser->confirmSelection();
  EXPECT_EQ(answers, 1);
  EXPECT_EQ(ids(answer), (std::vector<std::int64_t>{2, 4})) << "in list order, not in tick order";
}

TEST_F(GroupChooserTest, LastPageMarkersEndThePaging) {
  for (const char* lastMeta : {R"({"next_url": null})", R"({})", R"({"next_url": ""})"}) {
    servePages(20, 1, lastMeta);
    // Every round adds its own request to the same record, so the check takes the difference: one
    // request for the first page and none for the scroll.
    const std::size_t before = pageRequests();
    open();
    ASSERT_TRUE(pumpUntil([&] { return chooser->groups().size() == 20u; })) << lastMeta;
    scrollToEnd();
    drainMainQueue();
    EXPECT_EQ(pageRequests() - before, 1u) << lastMeta;
  }
}

TEST_F(GroupChooserTest, FailedPageKeepsTheListAndIsAskedAgainAtTheNextScroll) {
  // The route's handler raises the count while the test polls it, so it is atomic and the two need
  // not share a thread.
  std::atomic<int> calls{0};
  api.route("/api/v4/getConversationsCreatedByMe", [&calls](const FakeRequest&) {
    // Replies go by the order of the calls and not by the page asked for: the first brings groups
    // 1 to 20, the second fails with status 500, the third brings 21 and 22 and ends the list.
    const int n = ++calls;
    if (n == 2) return FakeReply::json(R"({"meta": {"error_message": "busy"}})", 500);
    if (n == 1) {
      return FakeReply::json(R"({"meta": {"next_url": "/api/v4/getConversationsCreatedByMe?page=2"}, "data": {"conversations": )" +
                             groupsJson(1, 20) + "}}");
    }
    return FakeReply::json(R"({"meta": {}, "data": {"conversations": )" + groupsJson(21, 2) + "}}");
  });
  open();
  ASSERT_TRUE(pumpUntil([&] { return chooser->groups().size() == 20u; }));
  scrollToEnd();
  // The call count reaches 2 while the failed reply is still on its way. Waiting for isRefresh()
  // to fall as well makes sure the chooser has dealt with the failure before its list is checked.
  ASSERT_TRUE(pumpUntil([&] { return calls.load() == 2 && !chooser->isRefresh(); }));
  EXPECT_EQ(chooser->groups().size(), 20u);
  // The path of the failed page has to stay, or the next scroll would have nothing to ask for.
  EXPECT_TRUE(chooser->nextURL());
  scrollToEnd();
  ASSERT_TRUE(pumpUntil([&] { return chooser->groups().size() == 22u; }));
}

TEST_F(GroupChooserTest, BackHandsOverNothingEvenWithTicks) {
  servePages(3, 1, "{}");
  open();
  ASSERT_TRUE(pumpUntil([&] { return chooser->groups().size() == 3u; }));
  chooser->tableView().userTappedRow({0, 0});
  chooser->backAction();
  // Going back does call the block, once, with an empty optional. That differs from a list with no
  // groups in it.
  EXPECT_EQ(answers, 1);
  EXPECT_FALSE(answer.has_value());
}

}  // namespace
}  // namespace kwltest
