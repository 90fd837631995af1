// The chat screen on the local messaging store: the messages on their sides, reading on
// open, and the send road with the field kept when nothing was sent.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/foundation/Json.h"

#include "app/core/KWLUtility.h"
#include "chat/KWLChatViewController.h"
#include "models/app/KWLUser.h"
#include "platform/services/LocalImClient.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TextField.h"
#include "tests/app/AppUiTestSupport.h"

using foundation::Value;
using services::ImMessage;

namespace {

class ChatScreenTest : public kwltest::AppUiTest {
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
  }
  void TearDown() override {
    services::ImClient::resetShared();
    KWLUtility::clearUser();
    AppUiTest::TearDown();
  }
  void store(const std::string& id, const std::string& from, const std::string& body, std::int64_t ms) {
    ImMessage m;
    m.messageId = id;
    m.conversationId = "5";
    m.from = from;
    m.to = from == "5" ? "100" : "5";
    m.body = body;
    m.timestampMs = ms;
    ASSERT_TRUE(im->deliverEvent({services::ImEventType::MessagesReceived, {m}}).ok());
  }
  std::shared_ptr<services::LocalImClient> im;
};

TEST_F(ChatScreenTest, ShowsTheConversationReadsItAndSendsOnlyWhatWasTyped) {
  store("m1", "5", "你好！最近怎么样？", 1'790'000'000'000);
  store("m2", "100", "挺好的，你呢？", 1'790'000'060'000);
  store("m3", "5", "周末一起看直播吧", 1'790'000'120'000);
  EXPECT_EQ(im->unreadMessagesCount(), 2);
  auto chat = std::make_shared<KWLChatViewController>("5", "Ann", services::ImChatType::Chat);
  auto nav = std::make_shared<ui::NavigationController>(chat);
  window->setRootViewController(nav);
  chat->loadViewIfNeeded();
  window->layoutIfNeeded();
  kwltest::drainMainQueue();
  ASSERT_EQ(chat->messages().size(), 3u);
  EXPECT_EQ(chat->messages()[2].body, "周末一起看直播吧");
  EXPECT_EQ(im->unreadMessagesCount(), 0);

  // Blank text sends nothing and stays in the field.
  chat->inputField().setText("   ");
  chat->sendButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  EXPECT_EQ(chat->messages().size(), 3u);
  EXPECT_EQ(chat->inputField().text(), "   ");

  // A typed text is kept at once, and the field cleared; with no server it fails and says so.
  chat->inputField().setText("好啊");
  chat->sendButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  EXPECT_EQ(chat->inputField().text(), "") << "current user " << KWLUtility::currentUserId().value_or(-1);
  ASSERT_EQ(chat->messages().size(), 4u);
  EXPECT_EQ(chat->messages()[3].body, "好啊");
  EXPECT_EQ(chat->messages()[3].from, "100");
  EXPECT_EQ(chat->inputField().text(), "");
  ASSERT_TRUE(kwltest::pumpUntil([&] {
    return !chat->messages().empty() && chat->messages().back().status == services::ImMessageStatus::Failed;
  }));

  window->layoutIfNeeded();
  ui::Renderer renderer(2);
  renderer.render(*window);
  const std::string png = dataRoot().path() + "/chat.png";
  ASSERT_TRUE(renderer.writePng(png).ok());
  EXPECT_GT(std::filesystem::file_size(png), 2000u);
  if (const char* keep = std::getenv("KWL_SCREENSHOT_DIR")) {
    ASSERT_TRUE(renderer.writePng(std::string(keep) + "/chat.png").ok());
  }
}

}  // namespace
