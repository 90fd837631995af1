// The message list on the local messaging store: what is listed and in which order, the
// rows, live moves, and the swipe buttons.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/foundation/Json.h"

#include "app/core/KWLUtility.h"
#include "chat/KWLChatListViewController.h"
#include "chat/KWLConversationModel.h"
#include "chat/KWLEaseSDKHelper.h"
#include "models/chat/KWLChatGroup.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/BarButtonItem.h"
#include "chat/KWLGroupHeadView.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "chat/KWLEaseSDKHelper.h"
#include "models/app/KWLUser.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/services/LocalImClient.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TextLayout.h"
#include "tests/app/AppUiTestSupport.h"

using foundation::Value;
using services::ImChatType;
using services::ImMessage;

namespace {

class ChatListScreenTest : public kwltest::AppUiTest {
 protected:
  void SetUp() override {
    AppUiTest::SetUp();
    auto me = std::make_shared<KWLUser>();
    me->setUserID(100);
    me->setUserName(std::string("Me"));
    KWLUtility::loginSuccess(me, "session-1");
    im = std::make_shared<services::LocalImClient>(dataRoot().path() + "/im.sqlite", Value::object());
    ASSERT_TRUE(im->initialize({"org#app", "", false}).ok());
    ASSERT_TRUE(im->login("100", "pw").ok());
    services::ImClient::setShared(im);
    KWLEaseSDKHelper::shareHelper().forgetGroups();
  }
  void TearDown() override {
    services::ImClient::resetShared();
    KWLUtility::clearUser();
    AppUiTest::TearDown();
  }
  // A text from `from` (a friend when `followed`) at `ms`.
  void receive(const std::string& id, const std::string& from, const std::string& title, bool followed,
               std::int64_t ms, const std::string& body, bool read = false) {
    ImMessage m;
    m.messageId = id;
    m.conversationId = from;
    m.from = from;
    m.to = "100";
    m.body = body;
    m.timestampMs = ms;
    m.isRead = read;
    m.ext = {{"from", {{"id", std::stoll(from)}, {"title", title}, {"avatar_urls", Value::array()}}},
             {"to", {{"id", 100}, {"title", "Me"}, {"is_followed_by", followed ? 1 : 0}}},
             {"show_type", "text_conversation"}};
    m.fromServer = true;  // one-to-one texts arrive as the server relays them
    ASSERT_TRUE(im->deliverEvent({services::ImEventType::MessagesReceived, {m}}).ok());
  }
  std::shared_ptr<KWLChatListViewController> open() {
    auto list = std::make_shared<KWLChatListViewController>();
    auto nav = std::make_shared<ui::NavigationController>(list);
    window->setRootViewController(nav);
    list->loadViewIfNeeded();
    window->layoutIfNeeded();
    kwltest::drainMainQueue();
    window->layoutIfNeeded();
    return list;
  }
  std::vector<std::string> titles(KWLChatListViewController& list) {
    std::vector<std::string> out;
    for (const auto& r : list.rows()) out.push_back(r.title);
    return out;
  }
  std::shared_ptr<services::LocalImClient> im;
};

TEST_F(ChatListScreenTest, ListsFriendsFirstUnreadThenNewestAndLeavesStrangersOut) {
  const std::int64_t now = 1'790'000'000'000;
  receive("a1", "5", "Ann", true, now - 60'000, "old but unread");
  receive("b1", "6", "Bo", true, now, "newest, read", true);
  receive("c1", "7", "Stranger", false, now, "hello?");
  // A forged card: sent by 8, claiming to be Ann (5) whom the user follows back.
  receive("d1", "8", "Forger", false, now, "I am Ann");
  {
    ImMessage forged;
    forged.messageId = "d2";
    forged.conversationId = "8";
    forged.from = "8";
    forged.to = "100";
    forged.body = "really Ann";
    forged.timestampMs = now + 10;
    forged.ext = {{"from", {{"id", 5}, {"title", "Ann"}}}, {"to", {{"id", 100}, {"is_followed_by", 1}}}};
    ASSERT_TRUE(im->deliverEvent({services::ImEventType::MessagesReceived, {forged}}).ok());
  }
  auto list = open();
  EXPECT_EQ(list->title(), "系统消息");
  EXPECT_EQ(titles(*list), (std::vector<std::string>{"Ann", "Bo"}));
  // Strangers' chats stay on the device, unlisted.
  std::vector<std::string> kept;
  for (const auto& c : im->conversations()) kept.push_back(c.conversationId);
  EXPECT_EQ(std::count(kept.begin(), kept.end(), "7"), 1);
  EXPECT_EQ(std::count(kept.begin(), kept.end(), "8"), 1);

  auto cell = std::dynamic_pointer_cast<KWLChatListCell>(list->tableView()->cellForRow({0, 0}));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->messageLabel().text(), "old but unread");
  EXPECT_EQ(cell->numberLabel().text(), "1");
  EXPECT_FALSE(cell->numberLabel().isHidden());
  EXPECT_EQ(cell->rightButtonWidths(), (std::vector<double>{120, 80}));
  auto read = std::dynamic_pointer_cast<KWLChatListCell>(list->tableView()->cellForRow({0, 1}));
  EXPECT_TRUE(read->numberLabel().isHidden());
  EXPECT_EQ(read->rightButtonWidths(), (std::vector<double>{0, 80}));

  window->layoutIfNeeded();
  ui::Renderer renderer(2);
  renderer.render(*window);
  const std::string png = dataRoot().path() + "/chat_list.png";
  ASSERT_TRUE(renderer.writePng(png).ok());
  EXPECT_GT(std::filesystem::file_size(png), 2000u);
  if (const char* keep = std::getenv("KWL_SCREENSHOT_DIR")) {
    ASSERT_TRUE(renderer.writePng(std::string(keep) + "/chat_list.png").ok());
  }

  // A friend's new message moves their row to the top; a stranger's changes nothing.
  receive("b2", "6", "Bo", true, now + 1000, "moved up");
  foundation::NotificationCenter::defaultCenter().post(
      KWLChatReceiveMessageNotification, nullptr,
      Value{{"type", "message"}, {"kwlChatType", 3}, {"read", 0}, {"message", {{"conversation_id", "6"}}}});
  receive("c2", "7", "Stranger", false, now + 2000, "again?");
  foundation::NotificationCenter::defaultCenter().post(
      KWLChatReceiveMessageNotification, nullptr,
      Value{{"type", "message"}, {"kwlChatType", 2}, {"read", 0}, {"message", {{"conversation_id", "7"}}}});
  kwltest::drainMainQueue();
  EXPECT_EQ(titles(*list), (std::vector<std::string>{"Bo", "Ann"}));
  // Back from a chat that read Ann's messages: her row shows no unread, in the same place.
  ASSERT_TRUE(im->markAllMessagesAsRead("5").ok());
  list->viewWillAppear(false);
  EXPECT_EQ(titles(*list), (std::vector<std::string>{"Bo", "Ann"}));
  EXPECT_EQ(list->rows()[1].unread, 0);
}

// Senders' titles and texts of thousands of characters (the client keeps 16 kB): a row shows
// one line of each, so opening and drawing the list lays out what the rows show, not the
// whole texts (before: every row's 16 kB laid out in the turn the list opened).
TEST_F(ChatListScreenTest, RowsLayOutOnlyWhatTheirLineShows) {
  const std::int64_t now = 1'790'000'000'000;
  const std::string letters(16384, 'x');
  for (int i = 0; i < 12; ++i) {
    receive("m" + std::to_string(i), std::to_string(10 + i), std::to_string(i) + letters, true, now + i,
            std::to_string(i) + " " + letters);
  }
  const std::uint64_t before = ui::TextLayout::charactersLaidOut();
  auto list = open();
  ui::Renderer(2).render(*window);
  ASSERT_EQ(list->rows().size(), 12u);
  EXPECT_LT(ui::TextLayout::charactersLaidOut() - before, 12u * 1000);
  auto cell = std::dynamic_pointer_cast<KWLChatListCell>(list->tableView()->cellForRow({0, 0}));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->messageLabel().text().substr(0, 8), "11 xxxxx");
  EXPECT_EQ(cell->nickNameLabel().text().substr(0, 8), "11xxxxxx");
}

TEST_F(ChatListScreenTest, SwipeButtonsMarkReadAndDeleteOnThisDevice) {
  receive("a1", "5", "Ann", true, 1'790'000'000'000, "unread");
  receive("b1", "6", "Bo", true, 1'789'000'000'000, "read", true);
  auto list = open();
  ASSERT_EQ(list->rows().size(), 2u);
  auto cell = std::dynamic_pointer_cast<KWLChatListCell>(list->tableView()->cellForRow({0, 0}));
  ASSERT_EQ(cell->buttonWidths(), (std::vector<double>{120, 80}));
  cell->rightButtons()[0]->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  EXPECT_EQ(im->unreadMessagesCount(), 0);
  EXPECT_EQ(list->rows()[0].unread, 0);
  // The badge goes at once; the mark-read button folds away a second later.
  EXPECT_TRUE(cell->numberLabel().isHidden());
  EXPECT_EQ(cell->buttonWidths()[0], 120);
  advanceSeconds(1.1);
  kwltest::drainMainQueue();
  EXPECT_EQ(cell->buttonWidths(), (std::vector<double>{0, 80}));
  auto second = std::dynamic_pointer_cast<KWLChatListCell>(list->tableView()->cellForRow({0, 1}));
  second->rightButtons()[1]->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  EXPECT_EQ(titles(*list), (std::vector<std::string>{"Ann"}));
  EXPECT_EQ(im->conversations().size(), 1u);
  EXPECT_EQ(KWLChatListCell::badgeText(99), "99");
  EXPECT_EQ(KWLChatListCell::badgeText(100), "···");
}

// Over a broadcast the list has a close button, and a broadcast that starts takes the list
// and a chat opened from it away; a refreshed group redraws its row and tells its settings.
TEST_F(ChatListScreenTest, ABroadcastListClosesAndGoesWhenABroadcastStartsAndAGroupUpdateRedrawsItsRow) {
  ASSERT_TRUE(im->saveConversationExt("g7", services::ImChatType::GroupChat,
                                      {{"type", "group"}, {"conversation_id", 7}, {"owner_user_id", 5},
                                       {"conversation_title", "Team"}, {"avatar_urls", Value::array()}, {"noDisturb", 0}})
                  .ok());
  ImMessage said;
  said.messageId = "g1";
  said.conversationId = "g7";
  said.chatType = services::ImChatType::GroupChat;
  said.from = "5";
  said.body = "hi";
  said.timestampMs = 1'790'000'000'000;
  ASSERT_TRUE(im->deliverEvent({services::ImEventType::MessagesReceived, {said}}).ok());

  auto root = std::make_shared<ui::ViewController>();
  auto nav = std::make_shared<ui::NavigationController>(root);
  window->setRootViewController(nav);
  auto list = std::make_shared<KWLChatListViewController>();
  list->setShowCloseButton(true);
  nav->pushViewController(list, false);
  list->loadViewIfNeeded();
  window->layoutIfNeeded();
  kwltest::drainMainQueue();
  ASSERT_EQ(titles(*list), (std::vector<std::string>{"Team"}));
  ASSERT_TRUE(list->navigationItem().leftBarButtonItem()) << "the close button";

  std::vector<std::string> settingsTold;
  auto token = foundation::NotificationCenter::defaultCenter().addObserver(
      KWLChatGroupSettingUpdateNotification,
      [&](const foundation::Notification& n) { settingsTold.push_back(n.userInfo()["group_id"].get<std::string>()); });
  ASSERT_TRUE(im->saveConversationExt("g7", services::ImChatType::GroupChat,
                                      {{"type", "group"}, {"conversation_id", 7}, {"owner_user_id", 5},
                                       {"conversation_title", "Crew"}, {"avatar_urls", Value::array()}, {"noDisturb", 0}})
                  .ok());
  foundation::NotificationCenter::defaultCenter().post(KWLChatGroupInfoUpdateNotification, nullptr,
                                                       Value{{"group_id", "g7"}});
  kwltest::drainMainQueue();
  token->remove();
  EXPECT_EQ(titles(*list), (std::vector<std::string>{"Crew"}));
  EXPECT_EQ(settingsTold, std::vector<std::string>{"g7"});

  list->chatBaseShowGroupMessageController("g7");
  kwltest::drainMainQueue();
  ASSERT_EQ(nav->viewControllers().size(), 3u);
  foundation::NotificationCenter::defaultCenter().post("KWLBroadcastStartNotification");
  kwltest::drainMainQueue();
  ASSERT_EQ(nav->viewControllers().size(), 1u);
  EXPECT_EQ(nav->viewControllers().front(), root);
}

// The broadcaster's group picker row: the group's name, no time and no badge, a check mark
// only while selected, and no swipe buttons; a row's single button width changes only once
// the widths were set.
TEST_F(ChatListScreenTest, APickerRowShowsTheGroupWithACheckMarkWhileSelected) {
  auto group = KWLBaseModel::objectWithKeyValues<KWLChatGroup>(Value{{"name", "Team"}, {"id", 7}, {"avatar_urls", Value::array()}});
  ASSERT_TRUE(group);
  KWLChatListCell row(KWLChatListCell::kPickerReuseIdentifier);
  row.setupSelectFollowerGroupCell(*group);
  EXPECT_EQ(row.nickNameLabel().text(), "Team");
  EXPECT_EQ(row.timeLabel().text(), "");
  EXPECT_TRUE(row.numberLabel().isHidden());
  EXPECT_TRUE(row.rightButtons().empty());
  ASSERT_TRUE(row.checkImageView());
  EXPECT_FALSE(row.checkImageView()->image());
  row.setSelected(true);
  EXPECT_TRUE(row.checkImageView()->image());
  row.setSelected(false);
  EXPECT_FALSE(row.checkImageView()->image());

  KWLChatListCell plain;
  EXPECT_FALSE(plain.checkImageView());
  plain.hideButtonIndex(0);
  EXPECT_TRUE(plain.buttonWidths().empty()) << "widths never set: nothing changes";
  plain.editButtonsWidth({0, 80});
  plain.showButtonIndex(0, 120);
  EXPECT_EQ(plain.buttonWidths(), (std::vector<double>{120, 80}));
}

// A group's avatar packs its members' heads into the circle, each bitten where its
// neighbour overlaps; fewer pictures hide the heads no longer used.
TEST_F(ChatListScreenTest, GroupHeadsPackUpToFourBittenHeadsIntoTheCircle) {
  auto head = std::make_shared<KWLGroupHeadView>(ui::Rect{0, 0, 50, 50});
  struct Case {
    std::vector<std::string> urls;
    std::vector<std::pair<ui::Point, int>> heads;  // origin and bite side, in head order
  };
  const std::string u = "http://127.0.0.1:9/a.jpg";
  const std::vector<Case> cases = {
      {{u, u, u, u}, {{{1, 24}, 1}, {{24, 24}, 2}, {{24, 1}, 0}, {{1, 1}, 3}}},
      {{u, u, u}, {{{1, 24}, 1}, {{24, 24}, 4}, {{12.5, 4}, 5}}},
      {{u, u}, {{{1, 12.5}, 1}, {{24, 12.5}, 6}}},
  };
  for (const auto& c : cases) {
    head->setHeadImage(c.urls, "default_user_icon");
    for (int i = 0; i < 4; ++i) {
      if (static_cast<std::size_t>(i) >= c.heads.size()) {
        EXPECT_TRUE(!head->hasHead(i) || head->head(i).isHidden()) << c.urls.size() << " head " << i;
        continue;
      }
      const auto& [origin, side] = c.heads[static_cast<std::size_t>(i)];
      EXPECT_FALSE(head->head(i).isHidden());
      EXPECT_EQ(head->head(i).frame(), (ui::Rect{origin.x, origin.y, 25, 25})) << c.urls.size() << " head " << i;
      EXPECT_EQ(head->head(i).direction(), side) << c.urls.size() << " head " << i;
    }
  }
  head->setHeadImage({}, "default_user_icon");
  EXPECT_FALSE(head->imageView().isHidden());
  EXPECT_TRUE(head->imageView().image());
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(!head->hasHead(i) || head->head(i).isHidden());

  // The bite: a head bitten on its right draws nothing at its right edge's middle, and its
  // picture at the left edge's middle.
  auto one = std::make_shared<KWLChatHeadView>();
  one->setFrame({0, 0, 40, 40});
  one->setDirection(1);
  one->setImage(ui::Image::withColor(ui::Color::rgb255(255, 0, 0), {40, 40}));
  ui::Renderer renderer(1);
  renderer.render(*one);
  EXPECT_EQ(renderer.pixelAt(2, 20) >> 24 & 0xff, 255u) << std::hex << renderer.pixelAt(2, 20);
  EXPECT_EQ(renderer.pixelAt(37, 20) & 0xff, 0u) << std::hex << renderer.pixelAt(37, 20);

  if (const char* keep = std::getenv("KWL_SCREENSHOT_DIR")) {
    auto four = std::make_shared<KWLGroupHeadView>(ui::Rect{0, 0, 100, 100});
    four->setHeadImage({u, u, u, u}, "default_user_icon");
    const ui::Color colors[] = {ui::Color::rgb255(230, 80, 80), ui::Color::rgb255(80, 160, 230),
                                ui::Color::rgb255(90, 200, 120), ui::Color::rgb255(240, 190, 60)};
    for (int i = 0; i < 4; ++i) four->head(i).setImage(ui::Image::withColor(colors[i], {50, 50}));
    ui::Renderer big(2);
    big.render(*four);
    ASSERT_TRUE(big.writePng(std::string(keep) + "/group-head.png").ok());
  }
}

}  // namespace
