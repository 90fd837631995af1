#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/rx/Command.h"

namespace {

// Work that stays under way until the test answers it.
struct PendingWork {
  // Runs are stored in the order they start, and a refused run adds none. The list is shared with
  // the work's closure, which may outlive this struct.
  std::shared_ptr<std::vector<std::shared_ptr<rx::Observer<std::string>>>> runs =
      std::make_shared<std::vector<std::shared_ptr<rx::Observer<std::string>>>>();
  rx::Command<int, std::string>::Work work() {
    auto r = runs;
    return [r](const int&) {
      return rx::Signal<std::string>::create([r](const std::shared_ptr<rx::Observer<std::string>>& o) {
        r->push_back(o);
        // The empty disposable means that the work has nothing to cancel.
        return rx::DisposablePtr();
      });
    };
  }
};

TEST(Command, RunsOneAtATimeAndRefusesASecondRunAtOnce) {
  PendingWork pending;
  rx::Command<int, std::string> command(pending.work());
  std::vector<bool> executing;
  command.executing().subscribe([&](const bool& v) { executing.push_back(v); });
  std::vector<std::string> values, errors;
  command.values().subscribe([&](const std::string& v) { values.push_back(v); });
  command.errors().subscribe([&](const rx::Error& e) { errors.push_back(e.message()); });

  std::vector<std::string> first;
  command.execute(1).subscribe([&](const std::string& v) { first.push_back(v); }, {},
                               [&] { first.push_back("completed"); });
  ASSERT_EQ(pending.runs->size(), 1u) << "the work starts at execute";
  EXPECT_TRUE(command.isExecuting());

  std::optional<rx::Error> refused;
  // Refused while run 1 is unanswered: the error goes to this caller alone and not to the
  // command's errors signal.
  command.execute(2).subscribe({}, [&](const rx::Error& e) { refused = e; });
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->domain(), rx::kCommandErrorDomain);
  EXPECT_EQ(refused->code(), (rx::Command<int, std::string>::notEnabledCode));
  EXPECT_EQ(pending.runs->size(), 1u) << "a refused run starts nothing";
  EXPECT_TRUE(errors.empty()) << "a refusal is not an error of a run";

  pending.runs->at(0)->sendNext("done");
  pending.runs->at(0)->sendCompleted();
  EXPECT_EQ(first, (std::vector<std::string>{"done", "completed"}));
  EXPECT_FALSE(command.isExecuting());

  command.execute(3);
  pending.runs->at(1)->sendError(rx::Error("t", 9, "failed"));
  EXPECT_EQ(values, (std::vector<std::string>{"done"}));
  EXPECT_EQ(errors, (std::vector<std::string>{"failed"}));
  // The leading false is the state at subscription. Runs 1 and 3 each add a true and a false,
  // whether they complete or fail, and the refused run 2 adds nothing.
  EXPECT_EQ(executing, (std::vector<bool>{false, true, false, true, false}));
}

TEST(Command, FollowsItsEnablingSignal) {
  rx::Property<bool> allowed(false);
  PendingWork pending;
  rx::Command<int, std::string> command(allowed.signal(), pending.work());
  bool refused = false;
  command.execute(1).subscribe({}, [&](const rx::Error&) { refused = true; });
  EXPECT_TRUE(refused);
  allowed = true;
  command.execute(1);
  EXPECT_EQ(pending.runs->size(), 1u);
  EXPECT_FALSE(command.isEnabled()) << "not enabled while executing";
}

TEST(Command, ARunThatOutlivesTheCommandIsHarmless) {
  PendingWork pending;
  std::vector<std::string> got;
  {
    rx::Command<int, std::string> command(pending.work());
    command.execute(1).subscribe([&](const std::string& v) { got.push_back(v); });
  }
  // The command is gone by now, but the run's own subscriber still gets its value.
  pending.runs->at(0)->sendNext("late");
  pending.runs->at(0)->sendCompleted();
  EXPECT_EQ(got, (std::vector<std::string>{"late"}));
}

}  // namespace
