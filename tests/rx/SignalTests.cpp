/*
 * Exercises the signal library: cold signals and their operators, subjects, properties and the
 * view model's active flag. A recorder turns what a subscription receives into a list of texts, so
 * order, values and the closing event are compared together. Work that must stay open stores its
 * observers until the test answers them, which separates starting, disposing and finishing. Tests
 * that cross threads or use delays must drain the main queue before they look at the result.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/rx/Lifetime.h"
#include "platform/rx/Property.h"
#include "platform/rx/Signal.h"
#include "platform/rx/Subject.h"
#include "platform/rx/ViewModel.h"
#include "tests/support/TestEnvironment.h"

namespace {

// What one subscription saw, in order: values as text, then "error:<message>" or "completed".
template <class T>
struct Recorder {
  // The callbacks hold this list themselves, so events that arrive after the recorder has gone
  // still have a place to land.
  std::shared_ptr<std::vector<std::string>> events = std::make_shared<std::vector<std::string>>();
  rx::DisposablePtr subscribe(const rx::Signal<T>& s) {
    auto ev = events;
    return s.subscribe([ev](const T& v) { ev->push_back(text(v)); },
                       [ev](const rx::Error& e) { ev->push_back("error:" + e.message()); },
                       [ev] { ev->push_back("completed"); });
  }
  // Strings take this overload, as a plain function wins over the template on an equal match.
  // Other values go through std::to_string, so a bool is recorded as 0 or 1.
  static std::string text(const std::string& v) { return v; }
  template <class U>
  static std::string text(const U& v) {
    return std::to_string(v);
  }
  std::vector<std::string> operator()() const { return *events; }
};

using Events = std::vector<std::string>;

// A cold signal whose work counts its starts and its disposals, and sends `value` once.
struct CountingWork {
  std::shared_ptr<int> starts = std::make_shared<int>(0);
  std::shared_ptr<int> disposals = std::make_shared<int>(0);
  std::shared_ptr<std::vector<std::shared_ptr<rx::Observer<int>>>> pending =
      std::make_shared<std::vector<std::shared_ptr<rx::Observer<int>>>>();
  rx::Signal<int> signal() const {
    auto s = starts, d = disposals;
    auto p = pending;
    return rx::Signal<int>::create([s, d, p](const std::shared_ptr<rx::Observer<int>>& o) {
      ++*s;
      p->push_back(o);
      // Runs when the subscription is disposed of or ends, so the counter shows whether work was
      // released and whether that happened once.
      return rx::Disposable::make([d] { ++*d; });
    });
  }
  void answerAll(int value) {
    // The list is taken out before anyone is answered. A subscription started from inside a
    // callback then waits for the next call and does not disturb this loop.
    auto list = std::move(*pending);
    pending->clear();
    for (auto& o : list) {
      o->sendNext(value);
      o->sendCompleted();
    }
  }
};

TEST(Signal, IsColdAndEachSubscriptionRunsItsOwnWork) {
  CountingWork work;
  auto mapped = work.signal().map([](int v) { return v * 2; });
  EXPECT_EQ(*work.starts, 0) << "nothing runs before a subscription";

  Recorder<int> a, b;
  a.subscribe(mapped);
  b.subscribe(mapped);
  EXPECT_EQ(*work.starts, 2);
  work.answerAll(21);
  EXPECT_EQ(a(), (Events{"42", "completed"}));
  EXPECT_EQ(b(), (Events{"42", "completed"}));
}

TEST(Signal, DisposingCancelsTheWorkAndSilencesTheSubscriber) {
  CountingWork work;
  Recorder<int> rec;
  // The two operators stand between the subscriber and the work, so the disposal has to travel up
  // through both of them.
  auto sub = rec.subscribe(work.signal().filter([](int) { return true; }).map([](int v) { return v + 1; }));
  sub->dispose();
  // A second disposal must do nothing; the count of 1 below covers both calls.
  sub->dispose();
  EXPECT_EQ(*work.disposals, 1);
  work.answerAll(1);
  EXPECT_TRUE(rec().empty());
}

TEST(Signal, TerminalEventReleasesTheWork) {
  CountingWork work;
  Recorder<int> rec;
  auto sub = rec.subscribe(work.signal());
  work.answerAll(5);
  EXPECT_EQ(*work.disposals, 1) << "a finished subscription disposes of its work";
  EXPECT_TRUE(sub->isDisposed());
}

TEST(Signal, OperatorTable) {
  // Sends everything during the subscribe call, which lets each row be checked straight after
  // subscribing without waiting.
  auto numbers = [](std::vector<int> v) {
    return rx::Signal<int>::create([v](const std::shared_ptr<rx::Observer<int>>& o) {
      for (int x : v) o->sendNext(x);
      o->sendCompleted();
      return rx::DisposablePtr();
    });
  };
  struct Row {
    const char* name;
    rx::Signal<int> signal;
    Events expected;
  };
  // distinctUntilChanged compares neighbours only, so the last 1 of 1, 1, 2, 2, 1 passes again.
  // take completes after its second value without waiting for the source, and an error inside
  // flattenMap ends the outer signal without a completed event.
  std::vector<Row> rows = {
      {"map", numbers({1, 2}).map([](int v) { return v * 10; }), {"10", "20", "completed"}},
      {"filter", numbers({1, 2, 3, 4}).filter([](int v) { return v % 2 == 0; }), {"2", "4", "completed"}},
      {"distinct", numbers({1, 1, 2, 2, 1}).distinctUntilChanged(), {"1", "2", "1", "completed"}},
      {"take", numbers({1, 2, 3}).take(2), {"1", "2", "completed"}},
      {"skip", numbers({1, 2, 3}).skip(2), {"3", "completed"}},
      {"startWith", numbers({1}).startWith(0), {"0", "1", "completed"}},
      {"flattenMap", numbers({1, 2}).flattenMap([&](int v) { return numbers({v, v * 100}); }),
       {"1", "100", "2", "200", "completed"}},
      {"catchError", rx::Signal<int>::fail(rx::Error("t", 1, "boom")).catchError([&](const rx::Error&) {
         return numbers({7});
       }),
       {"7", "completed"}},
      {"mapError", rx::Signal<int>::fail(rx::Error("t", 1, "boom")).mapError([](const rx::Error&) {
         return rx::Error("t", 2, "replaced");
       }),
       {"error:replaced"}},
      {"flattenMap error", numbers({1}).flattenMap([](int) { return rx::Signal<int>::fail(rx::Error("t", 3, "inner")); }),
       {"error:inner"}},
  };
  for (auto& row : rows) {
    Recorder<int> rec;
    rec.subscribe(row.signal);
    EXPECT_EQ(rec(), row.expected) << row.name;
  }
}

TEST(Signal, CombineLatestWaitsForEveryInputThenSendsEachChange) {
  rx::Subject<int> a;
  rx::Subject<std::string> b;
  auto events = std::make_shared<Events>();
  rx::combineLatest(a.signal(), b.signal())
      .subscribe([events](const std::tuple<int, std::string>& t) {
        events->push_back(std::to_string(std::get<0>(t)) + std::get<1>(t));
      }, {}, [events] { events->push_back("completed"); });
  a.sendNext(1);
  EXPECT_TRUE(events->empty());
  b.sendNext("x");
  a.sendNext(2);
  b.sendNext("y");
  // One input ending does not end the combination: its last value, 2, stays in use until the other
  // input completes as well.
  a.sendCompleted();
  EXPECT_EQ(events->back(), "2y");
  b.sendCompleted();
  EXPECT_EQ(*events, (Events{"1x", "2x", "2y", "completed"}));
}

// Sources that never complete (subjects, properties) and subscriptions that are never
// disposed: once the sources and the subscriber let go, nothing of a subscription stays.
TEST(Signal, OperatorsLeaveNothingBehindWhenNothingEnds) {
  // The callbacks hold copies of this token, so it lives as long as either of them does. The weak
  // pointer then tells whether the subscriptions were really destroyed.
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> watch = token;
  {
    rx::Subject<int> a;
    rx::Subject<int> b;
    rx::combineLatest(a.signal(), b.signal()).subscribe([token](const std::tuple<int, int>&) { ++*token; });
    // The callback captures the subject by value. The copy reaches the same subscribers, since the
    // later b.sendNext gets through to it.
    a.signal().flattenMap([b](int) { return b.signal(); }).subscribe([token](int) { ++*token; });
    a.sendNext(1);
    b.sendNext(2);
    // The value 2 arrives once through combineLatest, as the pair 1 and 2, and once through the
    // inner signal of flattenMap.
    EXPECT_EQ(*token, 2);
  }
  // The test's own reference has to go first, or the token would stay alive whatever the
  // subscriptions do.
  token.reset();
  EXPECT_TRUE(watch.expired()) << "the subscription keeps itself alive";
}

TEST(Signal, TakeUntilEndsWithTheOwner) {
  rx::Subject<int> values;
  Recorder<int> rec;
  auto owner = std::make_unique<rx::Lifetime>();
  rec.subscribe(values.signal().takeUntil(owner->ended()));
  values.sendNext(1);
  // Destroying the owner completes the subscription at once, so the 2 sent afterwards reaches
  // nobody.
  owner.reset();
  values.sendNext(2);
  EXPECT_EQ(rec(), (Events{"1", "completed"}));
  EXPECT_EQ(values.observerCount(), 0u) << "the upstream subscription is gone too";
}

TEST(Signal, DeliverOnMainMovesEventsToTheMainThreadAndDropsThemAfterDisposal) {
  rx::Subject<int> values;
  auto threads = std::make_shared<std::vector<bool>>();
  auto sub = values.signal().deliverOn(foundation::mainQueue()).subscribe([threads](const int&) {
    threads->push_back(foundation::RunLoop::isMainThread());
  });
  // Joining makes sure the value has been sent from the other thread before the main queue is
  // pumped.
  std::thread([values] { values.sendNext(1); }).join();
  ASSERT_TRUE(kwltest::pumpUntil([&] { return threads->size() == 1; }));
  EXPECT_TRUE(threads->front());

  std::thread([values] { values.sendNext(2); }).join();
  // The second value is already waiting on the main queue at this point, so the disposal has to be
  // checked at delivery and not just at sending.
  sub->dispose();
  kwltest::drainMainQueue();
  EXPECT_EQ(threads->size(), 1u) << "a value queued before disposal is not delivered";
}

TEST(Signal, DelayFollowsTheClock) {
  kwltest::ManualClockScope clock;
  Recorder<int> rec;
  rec.subscribe(rx::Signal<int>::just(3).delay(0.1));
  // Draining before the clock moves would bring out a value delivered too early.
  kwltest::drainMainQueue();
  EXPECT_TRUE(rec().empty());
  clock.advanceSeconds(0.1);
  kwltest::drainMainQueue();
  EXPECT_EQ(rec(), (Events{"3", "completed"}));
}

TEST(Subject, LiveSubscribersOnlyAndEndsReachLateSubscribers) {
  rx::Subject<int> subject("test");
  Recorder<int> early, late;
  subject.sendNext(0);
  auto sub = early.subscribe(subject);
  subject.sendNext(1);
  sub->dispose();
  subject.sendNext(2);
  subject.sendError(rx::Error("t", 1, "gone"));
  // The subscriber comes after the error and gets that alone: values sent earlier are not
  // repeated, but the end is remembered.
  late.subscribe(subject);
  EXPECT_EQ(early(), (Events{"1"}));
  EXPECT_EQ(late(), (Events{"error:gone"}));
}

TEST(Subject, ReplaySubjectReplaysItsCapacity) {
  // The first subject keeps one value; the second is given no capacity and replays all three,
  // followed by the completion.
  rx::ReplaySubject<int> last(1), all;
  for (int v : {1, 2, 3}) {
    last.sendNext(v);
    all.sendNext(v);
  }
  all.sendCompleted();
  Recorder<int> a, b;
  a.subscribe(last);
  b.subscribe(all);
  EXPECT_EQ(a(), (Events{"3"}));
  EXPECT_EQ(b(), (Events{"1", "2", "3", "completed"}));

  CountingWork work;
  // Both recorders subscribe before the work is answered, so they have to share one run that is
  // still open.
  auto shared = rx::replayLast(work.signal());
  Recorder<int> c, d;
  c.subscribe(shared);
  d.subscribe(shared);
  work.answerAll(9);
  EXPECT_EQ(*work.starts, 1) << "replayLast runs the work once";
  EXPECT_EQ(c(), d());
}

TEST(Property, SendsCurrentValueThenEveryAssignmentEqualOnesIncluded) {
  Recorder<int> rec;
  {
    rx::Property<int> flag(5);
    rec.subscribe(flag.signal());
    flag = 5;
    flag.set(6);
    flag.set(6);
    EXPECT_EQ(flag.get(), 6);
  }
  // The first 5 is the value at subscription and the second the equal assignment. The completion
  // comes from the property's destruction at the end of the block.
  EXPECT_EQ(rec(), (Events{"5", "5", "6", "6", "completed"}));
}

TEST(ViewModel, ActiveFlagAndItsSignals) {
  auto vm = std::make_unique<rx::ViewModel>();
  auto became = std::make_shared<int>(0), left = std::make_shared<int>(0);
  Recorder<bool> active;
  active.subscribe(vm->activeSignal());
  vm->didBecomeActive().subscribe([became](const rx::Unit&) { ++*became; });
  // The signal also fires at subscription because the model starts inactive. Skipping that one
  // leaves only real changes from active to inactive.
  vm->didBecomeInactive().skip(1).subscribe([left](const rx::Unit&) { ++*left; });
  for (bool v : {true, true, false, true}) vm->setActive(v);
  // Of the four assignments the repeated true changes nothing, which leaves two changes to active
  // and one back.
  EXPECT_EQ(*became, 2);
  EXPECT_EQ(*left, 1);
  EXPECT_EQ(active(), (Events{"0", "1", "0", "1"})) << "setting the same value again sends nothing";

  Recorder<int> rec;
  rx::Subject<int> values;
  rec.subscribe(values.signal().takeUntil(vm->lifetime().ended()));
  vm.reset();
  EXPECT_EQ(rec(), (Events{"completed"}));
  EXPECT_EQ(active().back(), "completed");
}

}  // namespace
