// The chat screen on the local messaging store: the messages on their sides, reading on
// open, and the send road with the field kept when nothing was sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>

#include "platform/foundation/Json.h"

#include "app/core/KWLUtility.h"
#include "chat/KWLChatCells.h"
#include "chat/KWLChatMessageModel.h"
#include "chat/KWLChatMessageViewController.h"
#include "chat/KWLConversationModel.h"
#include "chat/KWLChatTextView.h"
#include "chat/KWLChatVCTextField.h"
#include "chat/KWLChatMessageTableView.h"
#include "chat/KWLTimeInterval.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "models/app/KWLBroadcast.h"
#include "models/app/KWLUser.h"
#include "platform/services/LocalImClient.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/TextField.h"
#include "tests/app/AppUiTestSupport.h"

using foundation::Value;
using services::ImMessage;

namespace {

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
  auto chat = openChat("5");
  auto nav = std::make_shared<ui::NavigationController>(chat);
  window->setRootViewController(nav);
  chat->loadViewIfNeeded();
  window->layoutIfNeeded();
  kwltest::drainMainQueue();
  ASSERT_EQ(chat->messages().size(), 3u);
  EXPECT_EQ(chat->messages()[2].body, "周末一起看直播吧");
  EXPECT_EQ(im->unreadMessagesCount(), 0);

  // No server confirmed the conversation: typed text leaves the send button off, and a
  // send (the return key) is not carried out, so the text stays.
  auto& bar = chat->textFieldBackView();
  EXPECT_EQ(bar.textView().placeholder(), "说点什么");
  EXPECT_FALSE(bar.sendMessageButton().isEnabled());
  bar.textView().becomeFirstResponder();
  bar.textView().insertText("好啊");
  EXPECT_EQ(bar.textView().text(), "好啊");
  EXPECT_FALSE(bar.sendMessageButton().isEnabled());
  bar.textView().insertText("\n");
  EXPECT_EQ(chat->messages().size(), 3u);
  EXPECT_EQ(bar.textView().text(), "好啊");
  EXPECT_FALSE(chat->isAllowChat());
  bar.textView().resignFirstResponder();
  for (const auto& alert : ui::Application::shared().visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);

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

// Each kind of row from what is stored: texts on their sides with a time row only where a
// message is more than 30 minutes from the one before, a failed own text offering a resend,
// a gift with its count, a broadcast notice from the server, a forged notice left out, and
// the pages of earlier messages above.
TEST_F(ChatScreenTest, EachKindOfMessageHasItsRowTimeGroupsAndEarlierPages) {
  KWLTimeInterval::setTimeZoneForTesting("Asia/Shanghai");
  const std::int64_t t0 = 1'790'000'000'000;
  for (int i = 0; i < 25; ++i) store("old" + std::to_string(i), i % 2 ? "100" : "5", "old " + std::to_string(i), t0 + i * 1000);
  ImMessage gift;
  gift.messageId = "gift";
  gift.conversationId = "5";
  gift.from = "5";
  gift.to = "100";
  gift.body = "送了你 3 个 棒棒糖";
  gift.timestampMs = t0 + 40 * 60'000;
  gift.ext = {{"from", {{"id", 5}, {"title", "Ann"}}},
              {"show_type", "sponsor_conversation"},
              {"kwl_extra", {{"sponsor_url", "http://127.0.0.1:9/gift.png"}, {"sponsor_count", 3}}}};
  ImMessage notice = gift;
  notice.messageId = "notice";
  notice.bodyType = services::ImMessageBodyType::Command;
  notice.body = "show_broadcast";
  notice.timestampMs = t0 + 41 * 60'000;
  notice.fromServer = true;
  notice.ext = {{"broadcast", {{"id", 77}}}, {"user", {{"id", 5}, {"username", "Ann"}}}};
  ImMessage forged = notice;
  forged.messageId = "forged";
  forged.fromServer = false;
  gift.fromServer = true;  // a gift's card is believed as the server relays it
  ASSERT_TRUE(im->deliverEvent({services::ImEventType::MessagesReceived, {gift}}).ok());
  // Notices are kept as the messaging hub imports them; a forged one stored all the same
  // (an older store) is still not shown.
  ASSERT_TRUE(im->insertMessage(notice).ok());
  ASSERT_TRUE(im->insertMessage(forged).ok());
  ImMessage failed;
  failed.messageId = "failed";
  failed.conversationId = "5";
  failed.from = "100";
  failed.to = "5";
  failed.body = "没发出去";
  failed.timestampMs = t0 + 42 * 60'000;
  failed.status = services::ImMessageStatus::Failed;
  ASSERT_TRUE(im->insertMessage(failed).ok());

  auto chat = openChat("5");
  auto nav = std::make_shared<ui::NavigationController>(chat);
  window->setRootViewController(nav);
  chat->loadViewIfNeeded();
  window->layoutIfNeeded();
  kwltest::drainMainQueue();
  // 20 stored, one of them the forged notice, which is not shown.
  ASSERT_EQ(chat->messages().size(), 20u);
  const auto& models = chat->models();
  ASSERT_EQ(models.size(), 19u);
  EXPECT_TRUE(models.front()->messageTime().has_value());
  std::vector<std::string> timed;
  for (const auto& m : models) {
    if (m->messageTime()) timed.push_back(m->imMessage().messageId);
  }
  EXPECT_EQ(timed, (std::vector<std::string>{models.front()->imMessage().messageId, "gift"}));
  EXPECT_EQ(models[models.size() - 3]->msgType(), 2);
  EXPECT_EQ(models[models.size() - 2]->msgType(), 3);
  EXPECT_EQ(models[models.size() - 2]->senderID(), 5);
  EXPECT_EQ(models.back()->msgType(), 1);
  EXPECT_TRUE(models.back()->isSender());

  window->layoutIfNeeded();
  chat->tableView().layoutIfNeeded();
  chat->tableView().setContentOffset({0, std::max(0.0, chat->tableView().contentSize().height - chat->tableView().bounds().height())});
  window->layoutIfNeeded();
  const long last = static_cast<long>(models.size()) - 1;
  auto failedRow = std::dynamic_pointer_cast<KWLChatMessageCell>(chat->tableView().cellForRow({0, last}));
  ASSERT_TRUE(failedRow);
  EXPECT_FALSE(failedRow->statusButton().isHidden());
  failedRow->statusButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  ASSERT_TRUE(failedRow->resendAlert());
  EXPECT_EQ(failedRow->resendAlert()->message(), "重发消息");
  failedRow->resendAlert()->dismissWithClickedButtonIndex(0, false);
  auto giftRow = std::dynamic_pointer_cast<KWLChatGiftCell>(chat->tableView().cellForRow({0, last - 2}));
  ASSERT_TRUE(giftRow);
  EXPECT_EQ(giftRow->giftComboCountLabel().text(), "x3");
  auto noticeRow = std::dynamic_pointer_cast<KWLChatBroadcastCell>(chat->tableView().cellForRow({0, last - 1}));
  ASSERT_TRUE(noticeRow);
  EXPECT_FALSE(noticeRow->nameLabel().isHidden()) << "a notice names the broadcaster";
  EXPECT_EQ(noticeRow->nameLabel().text(), "Ann");
  // A received text is never offered again.
  auto received = std::dynamic_pointer_cast<KWLChatMessageCell>(chat->tableView().cellForRow({0, last - 3}));
  ASSERT_TRUE(received);
  EXPECT_TRUE(received->statusButton().isHidden());

  // A notice whose broadcast was read shows its card; a tap on an ended one says so.
  auto broadcast = KWLBaseModel::objectWithKeyValues<KWLBroadcast>(
      Value{{"id", 77}, {"title", "周末歌会"}, {"is_live", false}});
  models[models.size() - 2]->setBroadcast(broadcast);
  noticeRow->layoutChatCell(models[models.size() - 2]);
  EXPECT_TRUE(noticeRow->cardCellBackView().isHidden());
  EXPECT_EQ(noticeRow->cardTitle().text(), "周末歌会");
  noticeRow->showBoardView(broadcast);
  ASSERT_TRUE(noticeRow->endedAlert());
  EXPECT_EQ(noticeRow->endedAlert()->message(), "直播已结束");
  noticeRow->endedAlert()->dismissWithClickedButtonIndex(0, false);
  window->layoutIfNeeded();

  ui::Renderer renderer(2);
  renderer.render(*window);
  if (const char* keep = std::getenv("KWL_SCREENSHOT_DIR")) {
    ASSERT_TRUE(renderer.writePng(std::string(keep) + "/chat-kinds.png").ok());
  }

  // Earlier pages: 20 more, then the last 9, then the start of the history.
  EXPECT_TRUE(chat->loadEarlier());
  EXPECT_EQ(chat->messages().size(), 29u);
  EXPECT_EQ(chat->messages().front().messageId, "old0");
  EXPECT_FALSE(chat->loadEarlier());
  EXPECT_EQ(chat->messages().size(), 29u);
  KWLTimeInterval::setTimeZoneForTesting("");
}

}  // namespace

namespace {

// Each message's time row is decided against the message just before it, shown with a time
// or not: 20 minutes apart three times gives one time, and a gap over 30 minutes a second.
TEST_F(ChatScreenTest, ATimeRowComparesWithThePreviousMessage) {
  const std::int64_t t0 = 1'790'000'000'000;
  const std::int64_t minute = 60'000;
  struct Case {
    std::vector<std::int64_t> minutes;
    std::vector<bool> timed;
  };
  const std::vector<Case> cases = {
      {{0, 20, 40, 71}, {true, false, false, true}},
      {{0, 30, 60}, {true, false, false}},  // exactly 30 minutes apart shows none
      {{0, 31, 31}, {true, true, false}},
  };
  for (const auto& c : cases) {
    auto table = KWLChatMessageTableView::create({0, 0, 375, 600});
    std::vector<ImMessage> messages;
    for (std::size_t i = 0; i < c.minutes.size(); ++i) {
      ImMessage m;
      m.messageId = "t" + std::to_string(i);
      m.conversationId = "5";
      m.body = "x";
      m.timestampMs = t0 + c.minutes[i] * minute;
      messages.push_back(m);
    }
    std::vector<bool> timed;
    for (const auto& model : table->formatMessages(messages)) timed.push_back(model->messageTime().has_value());
    EXPECT_EQ(timed, c.timed) << "first case minute list size " << c.minutes.size();
  }
}

// The input bar: the send button follows the text while sending is permitted, each send
// turns it off, a blacklisted account is refused every action, and the owner's and the
// gift variants move the field and the send button.
class ChatTextViewDelegateProbe : public KWLChatTextViewDelegate {
 public:
  void chatTextSendMessage(const std::string& text) override { sent.push_back(text); }
  void chatTextCreateBroadcast() override { ++broadcasts; }
  void chatTextShowGift() override { ++gifts; }
  void chatTextShowError(const std::string& text) override { errors.push_back(text); }
  std::vector<std::string> sent, errors;
  int broadcasts = 0, gifts = 0;
};

TEST_F(ChatScreenTest, TheInputBarEnablesSendOnlyWithTextRefusesABlacklistedAccountAndHasItsVariants) {
  auto probe = std::make_shared<ChatTextViewDelegateProbe>();
  auto bar = KWLChatTextView::create({0, 623, 375, 44}, KWLChatTextView::Plain);
  bar->setDelegate(probe);
  window->addSubview(bar);
  bar->layoutIfNeeded();
  auto& field = bar->textView();
  EXPECT_FALSE(bar->sendMessageButton().isEnabled());
  field.becomeFirstResponder();
  field.insertText("a");
  EXPECT_TRUE(bar->sendMessageButton().isEnabled());
  field.deleteBackward();
  EXPECT_FALSE(bar->sendMessageButton().isEnabled());
  // Not permitted: typing never enables it, but a line break still hands the text on.
  bar->enableReturnKey(false);
  field.insertText("hi");
  EXPECT_FALSE(bar->sendMessageButton().isEnabled());
  field.insertText("\n");
  EXPECT_EQ(probe->sent, std::vector<std::string>{"hi"});
  EXPECT_EQ(field.text(), "hi") << "a line break is not typed into the field";
  bar->enableReturnKey(true);
  field.insertText("!");
  EXPECT_TRUE(bar->sendMessageButton().isEnabled());
  bar->sendMessageButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  EXPECT_EQ(probe->sent.back(), "hi!");
  EXPECT_FALSE(bar->sendMessageButton().isEnabled()) << "disabled before the delegate answers";
  bar->clearText();
  EXPECT_FALSE(bar->sendMessageButton().isEnabled());
  field.resignFirstResponder();

  // A blacklisted account: every action is refused and the text stays.
  KWLUtility::setBlackListState(true);
  field.setText("still here");
  bar->sendMessageButton().setEnabled(true);
  bar->sendMessageButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  EXPECT_EQ(probe->errors, std::vector<std::string>{"您的账户已被封停"});
  EXPECT_EQ(probe->sent.size(), 2u);
  EXPECT_EQ(field.text(), "still here");
  KWLUtility::setBlackListState(false);

  struct Variant {
    int type;
    double fieldX, fieldWidth, sendX;
    bool broadcast, gift;
  };
  for (const auto& v : std::vector<Variant>{{1, 10, 295, 315, false, false},
                                            {2, 50, 255, 315, true, false},
                                            {3, 10, 255, 275, false, true}}) {
    auto variant = KWLChatTextView::create({0, 623, 375, 44}, v.type);
    variant->setDelegate(probe);
    variant->layoutIfNeeded();
    EXPECT_EQ(variant->textView().frame(), ui::Rect(v.fieldX, 7, v.fieldWidth, 30)) << "variant " << v.type;
    EXPECT_EQ(variant->sendMessageButton().frame().x(), v.sendX) << "variant " << v.type;
    EXPECT_EQ(variant->broadcastButton() != nullptr, v.broadcast);
    EXPECT_EQ(variant->giftButton() != nullptr, v.gift);
    if (auto* b = variant->broadcastButton()) b->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    if (auto* g = variant->giftButton()) g->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  }
  EXPECT_EQ(probe->broadcasts, 1);
  EXPECT_EQ(probe->gifts, 1);
}

}  // namespace

namespace {

// Every label under `view` whose text is at least `bytes` long.
void longLabels(const ui::View& view, std::size_t bytes, std::vector<const ui::Label*>& out) {
  if (const auto* label = dynamic_cast<const ui::Label*>(&view); label && label->text().size() >= bytes) out.push_back(label);
  for (const auto& sub : view.subviews()) longLabels(*sub, bytes, out);
}

}  // namespace

// Texts a sender makes dear to measure and draw: runs of letters without a space (the
// server lets 2,000 through; 20 of them froze the conversation 0.62 s), the client's own
// 16 kB bound, a letter under thousands of combining marks, letters chained by joiners. Each bubble wraps them by a
// cheap rule and shows a bounded number of characters, the message keeps its whole text,
// and ordinary texts show as they are.
TEST_F(ChatScreenTest, LongTextsAreMeasuredAndDrawnWithABoundOnTheWork) {
  std::string marks = "a";
  for (int i = 0; i < 8191; ++i) marks += "\xcc\x81";  // U+0301
  std::string letters2000;
  for (int i = 0; i < 2000; ++i) letters2000 += char('a' + i % 26);
  const std::vector<std::pair<std::string, std::string>> hostile = {
      {"16 kB of letters", std::string(16384, 'x')},
      {"a letter and 8,191 combining marks", marks},
      {"1,000 letters joined by zero-width joiners", [] {
         std::string t;
         for (int i = 0; i < 1000; ++i) t += "x\xe2\x80\x8d";
         return t;
       }()},
      {"2,000 CJK characters", [] {
         std::string t;
         for (int i = 0; i < 2000; ++i) t += "字";
         return t;
       }()},
  };
  const std::int64_t t0 = 1'790'000'000'000;
  for (int i = 0; i < 15; ++i) store("run" + std::to_string(i), i % 2 ? "100" : "5", letters2000, t0 + i * 1000);
  for (std::size_t i = 0; i < hostile.size(); ++i) {
    store("hostile" + std::to_string(i), "5", hostile[i].second, t0 + 20'000 + std::int64_t(i) * 1000);
  }
  store("plain", "5", "see you at eight, ok?", t0 + 30'000);
  auto chat = openChat("5");
  auto nav = std::make_shared<ui::NavigationController>(chat);
  window->setRootViewController(nav);
  chat->loadViewIfNeeded();
  window->layoutIfNeeded();
  kwltest::drainMainQueue();
  ASSERT_EQ(chat->messages().size(), 20u);
  // The messages keep their whole texts.
  EXPECT_EQ(chat->messages()[15].body.size(), 16384u);
  EXPECT_EQ(chat->messages()[16].body, marks);

  // Frames until the table has measured every text (a turn measures about one this long).
  auto& table = chat->tableView();
  {
    auto* messages = dynamic_cast<KWLChatMessageTableView*>(&table);
    ASSERT_TRUE(messages);
    ui::Renderer frames(1);
    for (int i = 0; i < 200 && messages->rowsToMeasure() > 0; ++i) {
      kwltest::drainMainQueue();
      window->layoutIfNeeded();
      frames.render(*window);
    }
    ASSERT_EQ(messages->rowsToMeasure(), 0u);
  }
  // Every bubble's text, scrolled through the conversation: the rows are laid out as each
  // page of the table shows them.
  std::vector<std::string> shown;
  for (double y = 0; y <= table.contentSize().height; y += table.bounds().height() / 2) {
    table.setContentOffset({0, y});
    window->layoutIfNeeded();
    std::vector<const ui::Label*> labels;
    longLabels(table, 8, labels);
    for (const auto* label : labels) {
      if (std::find(shown.begin(), shown.end(), label->text()) == shown.end()) shown.push_back(label->text());
    }
  }
  ASSERT_GE(shown.size(), 6u);
  bool plainSeen = false;
  for (const auto& text : shown) {
    SCOPED_TRACE(text.substr(0, 40));
    const ui::TextLayout::TextWork work = ui::TextLayout::work(text);
    // Twice the run where joiners hold characters together.
    EXPECT_LE(work.longestRun, 2 * KWLChatMessageModel::kMaxUnbrokenRun + 1);
    EXPECT_LE(work.characters, 2 * KWLChatMessageModel::kMaxShownCharacters);
    EXPECT_LE(work.longestMarks, KWLChatMessageModel::kMaxMarksPerCharacter);
    plainSeen = plainSeen || text == "see you at eight, ok?";
  }
  EXPECT_TRUE(plainSeen);

  for (const auto& alert : ui::Application::shared().visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
  for (const char* name : {"chat-letter-runs", "chat-long-texts"}) {
    table.setContentOffset({0, std::string(name) == "chat-letter-runs" ? 0.0
                                                                     : table.contentSize().height - table.bounds().height()});
    window->layoutIfNeeded();
    ui::Renderer renderer(2);
    renderer.render(*window);
    if (const char* keep = std::getenv("KWL_SCREENSHOT_DIR")) {
      ASSERT_TRUE(renderer.writePng(std::string(keep) + "/" + name + ".png").ok());
    }
  }
}

namespace {

// `count` distinct characters from `first` on.
std::string distinctCharacters(char32_t first, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    const char32_t c = first + char32_t(i);
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
  return out;
}

// Texts of 2,000 distinct CJK characters (the server's bound) cost Pango a glyph's outline
// each to measure: a page of 20 held the main thread 0.6 s in one turn. The table measures
// them over frames within a budget, each row starting at an estimate: what any one turn lays
// out stays bounded, the heights settle to what measuring gives, the rows never overlap, and
// the rows in view stay where they were (at the bottom when the list opens; the rows read
// before when an earlier page arrives above them).
TEST_F(ChatScreenTest, ADearPageOfTextsIsMeasuredOverFramesKeepingTheRowsInView) {
  const std::int64_t t0 = 1'790'000'000'000;
  // The older page: 20 dear texts; the newest: dear ones between ordinary ones.
  for (int i = 0; i < 20; ++i) store("old" + std::to_string(i), "5", distinctCharacters(0x4E00 + 700 * i, 2000), t0 + i * 1000);
  for (int i = 0; i < 20; ++i) {
    store("new" + std::to_string(i), i % 2 ? "100" : "5",
          i % 2 ? "ok, see you at eight" : distinctCharacters(0x5E00 + 600 * i, 2000), t0 + 60'000 + i * 1000);
  }
  ui::Renderer renderer(2);
  // One turn: what is ready on the main queue, then the window laid out and drawn. Returns
  // the characters laid out on the main thread in it.
  std::uint64_t most = 0;
  auto turn = [&](const std::function<void()>& work) {
    const std::uint64_t before = ui::TextLayout::charactersLaidOut();
    if (work) work();
    kwltest::drainMainQueue();
    window->layoutIfNeeded();
    renderer.render(*window);
    most = std::max(most, ui::TextLayout::charactersLaidOut() - before);
  };
  std::shared_ptr<KWLChatMessageViewController> chat;
  turn([&] {
    chat = openChat("5");
    window->setRootViewController(std::make_shared<ui::NavigationController>(chat));
    chat->loadViewIfNeeded();
  });
  auto* table = dynamic_cast<KWLChatMessageTableView*>(&chat->tableView());
  ASSERT_TRUE(table);
  ASSERT_EQ(chat->models().size(), 20u);
  EXPECT_GT(table->rowsToMeasure(), 0u) << "a page this dear is not measured in one turn";
  // The rows' tops and bottoms meet, each as tall as its model says.
  auto expectRowsInOrder = [&] {
    const auto& models = chat->models();
    for (std::size_t i = 0; i < models.size(); ++i) {
      const ui::Rect row = table->rectForRow({0, long(i)});
      ASSERT_DOUBLE_EQ(row.height(), models[i]->cellHeight()) << i;
      if (i > 0) {
        ASSERT_DOUBLE_EQ(row.y(), table->rectForRow({0, long(i - 1)}).maxY()) << i;
      }
    }
  };
  auto atBottom = [&] {
    return std::fabs(table->contentOffset().y - (table->contentSize().height - table->bounds().height())) < 0.5;
  };
  for (int i = 0; i < 200 && table->rowsToMeasure() > 0; ++i) {
    turn(nullptr);
    expectRowsInOrder();
    EXPECT_TRUE(atBottom()) << "the newest message stays in view, turn " << i;
  }
  EXPECT_EQ(table->rowsToMeasure(), 0u);

  // An earlier page above the rows in view: they stay put while its heights settle.
  turn([&] { table->setContentOffset({0, 0}); });
  turn([&] { EXPECT_TRUE(chat->loadEarlier()); });
  ASSERT_EQ(chat->models().size(), 40u);
  const auto& firstRead = chat->models()[20];
  ASSERT_EQ(firstRead->imMessage().messageId, "new0");
  const double shownAt = table->rectForRow({0, 20}).y() - table->contentOffset().y;
  EXPECT_GT(table->rowsToMeasure(), 0u);
  for (int i = 0; i < 200 && table->rowsToMeasure() > 0; ++i) {
    turn(nullptr);
    expectRowsInOrder();
    EXPECT_NEAR(table->rectForRow({0, 20}).y() - table->contentOffset().y, shownAt, 0.5) << "turn " << i;
  }
  EXPECT_EQ(table->rowsToMeasure(), 0u);

  // Settled heights are what measuring gives, and the bubbles show their texts.
  for (const auto& model : chat->models()) {
    KWLChatMessageModel fresh(model->imMessage(), model->messageTime());
    fresh.measureText();
    EXPECT_EQ(model->cellHeight(), fresh.cellHeight()) << model->imMessage().messageId;
  }
  for (const auto& cell : table->visibleCells()) {
    if (auto text = std::dynamic_pointer_cast<KWLChatMessageCell>(cell)) {
      EXPECT_EQ(text->messageText().text(), text->messageModel()->shownText());
    }
  }
  // A turn laid out at most one such text whole (measured, and its label's layout) and a
  // frame's read-ahead, besides the ordinary rows (before: the whole page, 40,000
  // characters, in the turn it opened).
  EXPECT_LE(most, std::uint64_t(2 * (KWLChatMessageModel::kMaxShownCharacters + 1) + 1000));
  if (const char* keep = std::getenv("KWL_SCREENSHOT_DIR")) {
    for (const auto& alert : ui::Application::shared().visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
    turn([&] { table->setContentOffset({0, table->rectForRow({0, 19}).maxY() - 200}); });
    ASSERT_TRUE(renderer.writePng(std::string(keep) + "/chat-distinct-cjk.png").ok());
  }
}

// A page of distinct long texts of few distinct characters (Latin letters, words): what
// measuring them costs is the characters laid out (some 3 ms of Pango for each text of
// 2,000), not the glyphs read. The table holds the characters laid out in any one turn to
// about one such text and its label's layout, the rest measured in the turns after; every
// bubble then shows its text (before: twelve of the texts in one turn, 50,000 characters).
TEST_F(ChatScreenTest, DistinctLongTextsAreMeasuredWithinABudgetOfCharactersLaidOut) {
  const std::vector<std::pair<const char*, std::function<std::string(int)>>> pages = {
      {"runs of 2,000 letters",
       [](int i) {
         std::string t = std::to_string(i);
         for (int k = 0; int(t.size()) < 2000; ++k) t += char('a' + (k * 7 + i) % 26);
         return t;
       }},
      {"2,000 characters of words",
       [](int i) {
         std::string t = std::to_string(i);
         while (t.size() + 3 <= 2000) t += " ab";
         return t;
       }},
  };
  // One text laid out whole twice (measured, then its label's layout at the measured width)
  // with its break opportunities, and the screen's other labels.
  const std::uint64_t kMostInATurn =
      2 * (KWLChatMessageModel::kMaxShownCharacters * (KWLChatMessageModel::kMaxUnbrokenRun + 1) /
               KWLChatMessageModel::kMaxUnbrokenRun + 1) + 1000;
  const std::int64_t t0 = 1'790'000'000'000;
  for (const auto& [name, body] : pages) {
    SCOPED_TRACE(name);
    ui::TextLayout::clearCache();
    services::ImClient::resetShared();
    im = std::make_shared<services::LocalImClient>(dataRoot().path() + "/im-" + std::to_string(name[0]) + ".sqlite",
                                                   Value::object());
    ASSERT_TRUE(im->initialize({"org#app", "", false}).ok());
    ASSERT_TRUE(im->login("100", "pw").ok());
    services::ImClient::setShared(im);
    for (int i = 0; i < 20; ++i) store("m" + std::to_string(i), i % 2 ? "100" : "5", body(i), t0 + i * 1000);
    ui::Renderer renderer(2);
    std::uint64_t most = 0;
    auto turn = [&](const std::function<void()>& work) {
      const std::uint64_t before = ui::TextLayout::charactersLaidOut();
      if (work) work();
      kwltest::drainMainQueue();
      window->layoutIfNeeded();
      renderer.render(*window);
      most = std::max(most, ui::TextLayout::charactersLaidOut() - before);
    };
    std::shared_ptr<KWLChatMessageViewController> chat;
    turn([&] {
      chat = openChat("5");
      window->setRootViewController(std::make_shared<ui::NavigationController>(chat));
      chat->loadViewIfNeeded();
    });
    auto* table = dynamic_cast<KWLChatMessageTableView*>(&chat->tableView());
    ASSERT_TRUE(table);
    ASSERT_EQ(chat->models().size(), 20u);
    int turns = 1;
    for (; turns < 200 && table->rowsToMeasure() > 0; ++turns) turn(nullptr);
    EXPECT_EQ(table->rowsToMeasure(), 0u);
    EXPECT_GT(turns, 5) << "a page this long is measured over turns";
    EXPECT_LE(most, kMostInATurn);
    // Scrolled through, every bubble shows its whole shown text.
    std::size_t seen = 0;
    for (double y = 0; y < table->contentSize().height; y += table->bounds().height() / 2) {
      turn([&] { table->setContentOffset({0, y}); });
      for (const auto& cell : table->visibleCells()) {
        if (auto text = std::dynamic_pointer_cast<KWLChatMessageCell>(cell)) {
          EXPECT_EQ(text->messageText().text(), text->messageModel()->shownText());
          ++seen;
        }
      }
    }
    EXPECT_GE(seen, 20u);
    EXPECT_LE(most, kMostInATurn) << "scrolling lays out what was measured";
    if (const char* keep = std::getenv("KWL_SCREENSHOT_DIR")) {
      for (const auto& alert : ui::Application::shared().visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
      turn([&] { table->setContentOffset({0, table->rectForRow({0, 10}).y()}); });
      ASSERT_TRUE(renderer.writePng(std::string(keep) + "/chat-distinct-" + (name[0] == 'r' ? "letters" : "words") + ".png").ok());
    }
    window->setRootViewController(nullptr);
    kwltest::drainMainQueue();
  }
}

}  // namespace
