// The data side of opening the message list with many conversations: a local messaging
// store of N one-to-one conversations with three messages each, then, per round, the
// store's conversation list (unread counts and newest message) and every row's title, text
// and time as the list builds them. Goal: 1,000 conversations in at most 100 ms.
//
// Usage: chat_list_bench [conversations] [rounds]   (defaults 1000 and 5)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/support/BenchReport.h"
#include "app/core/KWLUtility.h"
#include "chat/KWLChatListViewController.h"
#include "models/app/KWLUser.h"
#include "platform/foundation/Json.h"
#include "platform/services/LocalImClient.h"
#include "tests/support/TestEnvironment.h"

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  kwltest::TempDataRoot root;
  auto im = std::make_shared<services::LocalImClient>(root.path() + "/im.sqlite", foundation::Value::object());
  if (!im->initialize({"bench", "", false}) || !im->login("100", "pw")) return 1;
  services::ImEvent event{services::ImEventType::MessagesReceived, {}};
  for (int c = 0; c < count; ++c) {
    for (int k = 0; k < 3; ++k) {
      services::ImMessage m;
      m.messageId = std::to_string(c) + "-" + std::to_string(k);
      m.conversationId = std::to_string(1000 + c);
      m.from = m.conversationId;
      m.to = "100";
      m.body = "message " + std::to_string(k) + " of conversation " + std::to_string(c);
      m.timestampMs = 1'790'000'000'000 + c * 1000 + k;
      m.isRead = k < 2;
      m.ext = {{"from", {{"id", 1000 + c}, {"title", "user " + std::to_string(c)}}},
               {"to", {{"id", 100}, {"is_followed_by", 1}}}};
      event.messages.push_back(m);
    }
  }
  if (!im->deliverEvent(event)) return 1;
  services::ImClient::setShared(im);
  // The signed-in user: the senders' cards are believed, so every conversation is listed.
  auto me = std::make_shared<KWLUser>();
  me->setUserID(100);
  KWLUtility::loginSuccess(me, "bench-session");
  std::printf("message list rows from %d conversations, %d rounds\n%s\n", count, rounds, bench::machineLine().c_str());
  std::vector<double> ms, queryMs;
  std::size_t rows = 0;
  for (int r = 0; r < rounds; ++r) {
    const auto start = std::chrono::steady_clock::now();
    const auto conversations = services::ImClient::shared()->conversations();
    const auto queried = std::chrono::steady_clock::now();
    rows = 0;
    const auto context = KWLMessageContext::current();
    for (const auto& c : conversations) rows += KWLChatListViewController::rowOf(c, context) ? 1 : 0;
    const auto end = std::chrono::steady_clock::now();
    ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    queryMs.push_back(std::chrono::duration<double, std::milli>(queried - start).count());
  }
  std::printf("%zu conversations, %zu rows: %s ms (goal <= 100), of which the store's query %s ms\n",
              static_cast<std::size_t>(count), rows, bench::describe(bench::spreadOf(ms), "%.1f").c_str(),
              bench::describe(bench::spreadOf(queryMs), "%.1f").c_str());
  return 0;
}
