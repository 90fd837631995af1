/*
 * Checks which observers a post reaches, how delivery is ended and on which thread an observer's
 * block runs. Registration returns a token, and resetting or removing it ends delivery, so the
 * tests hold their tokens while they expect calls.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Json.h"

using namespace foundation;

TEST(NotificationCenterTest, DeliversByNameAndObjectAndStopsWhenTokenGoes) {
  NotificationCenter center;
  int sender = 0, other = 0;
  std::vector<std::string> got;
  auto any = center.addObserver("KWLChangeLanguageNotification",
                                [&](const Notification& n) { got.push_back("any:" + n.userInfo().value("lang", "")); });
  auto fromSender = center.addObserver("KWLChangeLanguageNotification", &sender,
                                       [&](const Notification&) { got.push_back("sender"); });
  center.post("KWLChangeLanguageNotification", &sender, Value{{"lang", "en"}});
  center.post("KWLChangeLanguageNotification", &other, Value{{"lang", "zh"}});
  center.post("SomethingElse");
  // The post from sender reaches both observers in the order they were added. The one from other
  // reaches only the observer registered without a sender.
  EXPECT_EQ(got, (std::vector<std::string>{"any:en", "sender", "any:zh"}));

  got.clear();
  any.reset();
  fromSender->remove();
  center.post("KWLChangeLanguageNotification", &sender);
  EXPECT_TRUE(got.empty());
}

TEST(NotificationCenterTest, RemovalDuringDeliveryStopsLaterObserversAndPostingThreadDelivers) {
  NotificationCenter center;
  // Declared before the first observer, whose block captures it by reference and resets it in the
  // middle of the post.
  Observer second;
  int secondCalls = 0;
  auto first = center.addObserver("n", [&](const Notification&) { second.reset(); });
  second = center.addObserver("n", [&](const Notification&) { ++secondCalls; });
  center.post("n");
  EXPECT_EQ(secondCalls, 0);

  std::thread::id deliveredOn;
  auto tok = center.addObserver("t", [&](const Notification&) { deliveredOn = std::this_thread::get_id(); });
  std::thread::id poster;
  std::thread t([&] {
    poster = std::this_thread::get_id();
    center.post("t");
  });
  // The join also makes both thread ids, which are plain variables, readable here without a lock.
  t.join();
  EXPECT_EQ(deliveredOn, poster);
}
