#pragma once
// A command runs a signal-producing piece of work for an input, one run at a time. While a
// run is under way, or while the enabling signal's last value is false, execute() refuses:
// the signal it returns fails at once with a "rx.command" error (code notEnabledCode).
// Otherwise the work starts at once (whether or not anyone subscribes) and the returned
// signal replays its values and its end. executing(), values() and errors() observe every
// run. Main queue only; runs finishing after the command is gone are harmless.
#include <functional>
#include <memory>
#include <utility>

#include "platform/rx/Property.h"
#include "platform/rx/Subject.h"

namespace rx {

inline constexpr const char* kCommandErrorDomain = "rx.command";

template <class In, class Out>
class Command {
 public:
  using Work = std::function<Signal<Out>(const In&)>;
  static constexpr int notEnabledCode = 1;

  explicit Command(Work work) : st_(std::make_shared<State>(std::move(work))) {}
  Command(Signal<bool> enabledSignal, Work work) : Command(std::move(work)) {
    std::weak_ptr<State> weak = st_;
    st_->enabledInput = enabledSignal.subscribe([weak](const bool& on) {
      if (auto st = weak.lock()) {
        st->inputEnabled = on;
        st->refreshEnabled();
      }
    });
  }
  ~Command() {
    if (st_->enabledInput) st_->enabledInput->dispose();
  }
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  Signal<Out> execute(const In& input) {
    auto st = st_;
    if (!st->enabled.get()) {
      return Signal<Out>::fail(Error(kCommandErrorDomain, notEnabledCode, "The command is disabled and cannot be executed"));
    }
    st->executing.set(true);
    st->refreshEnabled();
    ReplaySubject<Out> results;
    std::weak_ptr<State> weak = st;
    auto finish = [weak] {
      if (auto s = weak.lock()) {
        s->executing.set(false);
        s->refreshEnabled();
      }
    };
    st->work(input).subscribe(
        [results, weak](const Out& v) {
          results.sendNext(v);
          if (auto s = weak.lock()) s->values.sendNext(v);
        },
        [results, weak, finish](const Error& e) {
          finish();
          if (auto s = weak.lock()) s->errors.sendNext(e);
          results.sendError(e);
        },
        [results, finish] {
          finish();
          results.sendCompleted();
        });
    return results.signal();
  }

  bool isExecuting() const { return st_->executing.get(); }
  bool isEnabled() const { return st_->enabled.get(); }
  // Current state, then every change.
  Signal<bool> executing() const { return st_->executing.signal().distinctUntilChanged(); }
  Signal<bool> enabled() const { return st_->enabled.signal().distinctUntilChanged(); }
  // Values and errors of every run.
  Signal<Out> values() const { return st_->values.signal(); }
  Signal<Error> errors() const { return st_->errors.signal(); }

 private:
  struct State {
    explicit State(Work w) : work(std::move(w)) {}
    void refreshEnabled() {
      bool on = inputEnabled && !executing.get();
      if (on != enabled.get()) enabled.set(on);
    }
    Work work;
    Property<bool> executing{false};
    Property<bool> enabled{true};
    bool inputEnabled = true;
    Subject<Out> values;
    Subject<Error> errors;
    DisposablePtr enabledInput;
  };
  std::shared_ptr<State> st_;
};

}  // namespace rx
