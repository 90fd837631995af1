#pragma once
// Cold signals: nothing happens before a subscription, and each subscription runs the
// signal's work anew (one request per subscription). A subscription ends with an error or
// a completion, or when its disposable is disposed of, which also ends the work behind it.
//
// Threads: a signal may be subscribed to from any thread; events arrive on the thread the
// work sends them from (deliverOn moves them). Operators keep that thread.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/rx/Disposable.h"
#include "platform/rx/Error.h"
#include "platform/rx/Observer.h"

namespace foundation {
class DispatchQueue;
}

namespace rx {

namespace detail {
// Posts to a queue (out of line, so this header stays light).
void post(foundation::DispatchQueue& queue, std::function<void()> task);
// Runs `task` on the main queue after `seconds` on the current clock.
void postAfterOnMain(double seconds, std::function<void()> task);
}  // namespace detail

template <class T>
class Signal {
 public:
  using ValueType = T;
  using ObserverPtr = std::shared_ptr<Observer<T>>;
  using Body = std::function<DisposablePtr(const ObserverPtr&)>;
  using NextFn = typename Observer<T>::NextFn;
  using ErrorFn = typename Observer<T>::ErrorFn;
  using CompletedFn = typename Observer<T>::CompletedFn;

  // A signal that never sends anything.
  Signal() = default;
  // `body` runs once per subscription; it sends to the observer and returns what ends its work.
  explicit Signal(Body body) : body_(std::make_shared<const Body>(std::move(body))) {}
  static Signal create(Body body) { return Signal(std::move(body)); }

  static Signal just(T value) {
    return create([value](const ObserverPtr& o) {
      o->sendNext(value);
      o->sendCompleted();
      return DisposablePtr();
    });
  }
  static Signal fail(Error error) {
    return create([error](const ObserverPtr& o) {
      o->sendError(error);
      return DisposablePtr();
    });
  }
  static Signal empty() {
    return create([](const ObserverPtr& o) {
      o->sendCompleted();
      return DisposablePtr();
    });
  }
  static Signal never() { return Signal(); }

  DisposablePtr subscribe(NextFn next, ErrorFn error = {}, CompletedFn completed = {}) const {
    return subscribeObserver(std::make_shared<Observer<T>>(std::move(next), std::move(error), std::move(completed)));
  }

  // Subscribes `observer`; the result ends the subscription (and stops the observer).
  DisposablePtr subscribeObserver(const ObserverPtr& observer) const {
    auto outer = std::make_shared<CompositeDisposable>();
    std::weak_ptr<CompositeDisposable> weak = outer;
    observer->setTerminationHook([weak] {
      if (auto d = weak.lock()) d->dispose();
    });
    outer->add(Disposable::make([observer] { observer->stop(); }));
    if (body_ && !outer->isDisposed()) outer->add((*body_)(observer));
    return outer;
  }

  // Forwards every event to `o` (used to chain operators).
  DisposablePtr forwardTo(const ObserverPtr& o) const {
    return subscribe([o](const T& v) { o->sendNext(v); }, [o](const Error& e) { o->sendError(e); },
                     [o] { o->sendCompleted(); });
  }

  template <class F>
  auto map(F f) const -> Signal<std::decay_t<std::invoke_result_t<F&, const T&>>> {
    using U = std::decay_t<std::invoke_result_t<F&, const T&>>;
    auto self = *this;
    return Signal<U>::create([self, f](const std::shared_ptr<Observer<U>>& o) {
      return self.subscribe([o, f](const T& v) { o->sendNext(f(v)); }, [o](const Error& e) { o->sendError(e); },
                            [o] { o->sendCompleted(); });
    });
  }

  template <class F>
  Signal filter(F pred) const {
    auto self = *this;
    return create([self, pred](const ObserverPtr& o) {
      return self.subscribe(
          [o, pred](const T& v) {
            if (pred(v)) o->sendNext(v);
          },
          [o](const Error& e) { o->sendError(e); }, [o] { o->sendCompleted(); });
    });
  }

  // Runs `f` for each value before passing it on.
  template <class F>
  Signal doNext(F f) const {
    return filter([f](const T& v) {
      f(v);
      return true;
    });
  }

  // Drops a value equal to the one before it.
  Signal distinctUntilChanged() const {
    auto self = *this;
    return create([self](const ObserverPtr& o) {
      auto last = std::make_shared<std::optional<T>>();
      return self.subscribe(
          [o, last](const T& v) {
            if (*last && **last == v) return;
            *last = v;
            o->sendNext(v);
          },
          [o](const Error& e) { o->sendError(e); }, [o] { o->sendCompleted(); });
    });
  }

  Signal take(std::size_t count) const {
    if (count == 0) return empty();
    auto self = *this;
    return create([self, count](const ObserverPtr& o) {
      auto seen = std::make_shared<std::size_t>(0);
      return self.subscribe(
          [o, seen, count](const T& v) {
            if (*seen >= count) return;
            ++*seen;
            o->sendNext(v);
            if (*seen == count) o->sendCompleted();
          },
          [o](const Error& e) { o->sendError(e); }, [o] { o->sendCompleted(); });
    });
  }

  Signal skip(std::size_t count) const {
    auto self = *this;
    return create([self, count](const ObserverPtr& o) {
      auto seen = std::make_shared<std::size_t>(0);
      return self.subscribe(
          [o, seen, count](const T& v) {
            if ((*seen)++ >= count) o->sendNext(v);
          },
          [o](const Error& e) { o->sendError(e); }, [o] { o->sendCompleted(); });
    });
  }

  Signal startWith(T first) const {
    auto self = *this;
    return create([self, first](const ObserverPtr& o) {
      o->sendNext(first);
      return self.forwardTo(o);
    });
  }

  // Each value starts the signal `f` returns for it; their values are merged. Completes when
  // this signal and every started one completed; the first error ends everything.
  template <class F>
  auto flattenMap(F f) const -> std::decay_t<std::invoke_result_t<F&, const T&>> {
    using Inner = std::decay_t<std::invoke_result_t<F&, const T&>>;
    using U = typename Inner::ValueType;
    auto self = *this;
    return Inner::create([self, f](const std::shared_ptr<Observer<U>>& o) -> DisposablePtr {
      auto all = std::make_shared<CompositeDisposable>();
      auto active = std::make_shared<std::pair<std::mutex, int>>();
      active->second = 1;
      // The handlers hold `all` weakly (see combineLatest).
      std::weak_ptr<CompositeDisposable> weakAll = all;
      auto finishOne = [o, weakAll, active] {
        bool done;
        {
          std::lock_guard<std::mutex> lock(active->first);
          done = --active->second == 0;
        }
        if (done) {
          o->sendCompleted();
          if (auto a = weakAll.lock()) a->dispose();
        }
      };
      auto fail = [o, weakAll](const Error& e) {
        o->sendError(e);
        if (auto a = weakAll.lock()) a->dispose();
      };
      all->add(self.subscribe(
          [o, f, weakAll, active, finishOne, fail](const T& v) {
            {
              std::lock_guard<std::mutex> lock(active->first);
              ++active->second;
            }
            auto inner = f(v).subscribe([o](const U& u) { o->sendNext(u); }, fail, finishOne);
            if (auto a = weakAll.lock()) a->add(std::move(inner));
          },
          fail, finishOne));
      return all;
    });
  }

  // Completes when `trigger` sends a value or completes; an error of the trigger is ignored.
  template <class U>
  Signal takeUntil(const Signal<U>& trigger) const {
    auto self = *this;
    return create([self, trigger](const ObserverPtr& o) -> DisposablePtr {
      auto all = std::make_shared<CompositeDisposable>();
      auto finish = [o, all] {
        o->sendCompleted();
        all->dispose();
      };
      all->add(trigger.subscribe([finish](const U&) { finish(); }, {}, finish));
      if (all->isDisposed()) return all;
      all->add(self.subscribe([o](const T& v) { o->sendNext(v); },
                              [o, all](const Error& e) {
                                o->sendError(e);
                                all->dispose();
                              },
                              finish));
      return all;
    });
  }

  // Sends every event through `queue` (for example foundation::mainQueue()). Events still
  // queued when the subscription is disposed of are dropped.
  Signal deliverOn(foundation::DispatchQueue& queue) const {
    auto self = *this;
    auto* q = &queue;
    return create([self, q](const ObserverPtr& o) {
      return self.subscribe([o, q](const T& v) { detail::post(*q, [o, v] { o->sendNext(v); }); },
                            [o, q](const Error& e) { detail::post(*q, [o, e] { o->sendError(e); }); },
                            [o, q] { detail::post(*q, [o] { o->sendCompleted(); }); });
    });
  }

  // Values and the completion arrive `seconds` later on the main queue (by the current
  // clock); an error arrives at once.
  Signal delay(double seconds) const {
    auto self = *this;
    return create([self, seconds](const ObserverPtr& o) {
      return self.subscribe([o, seconds](const T& v) { detail::postAfterOnMain(seconds, [o, v] { o->sendNext(v); }); },
                            [o](const Error& e) { o->sendError(e); },
                            [o, seconds] { detail::postAfterOnMain(seconds, [o] { o->sendCompleted(); }); });
    });
  }

  // On an error, continues with the signal `handler` returns for it.
  template <class F>
  Signal catchError(F handler) const {
    auto self = *this;
    return create([self, handler](const ObserverPtr& o) -> DisposablePtr {
      auto all = std::make_shared<CompositeDisposable>();
      all->add(self.subscribe([o](const T& v) { o->sendNext(v); },
                              [o, handler, weakAll = std::weak_ptr<CompositeDisposable>(all)](const Error& e) {
                                Signal next = handler(e);
                                auto continued = next.forwardTo(o);
                                // Held weakly (see combineLatest).
                                if (auto a = weakAll.lock()) a->add(std::move(continued));
                              },
                              [o] { o->sendCompleted(); }));
      return all;
    });
  }

  // Replaces an error with the one `f` makes of it.
  template <class F>
  Signal mapError(F f) const {
    return catchError([f](const Error& e) { return Signal::fail(f(e)); });
  }

 private:
  std::shared_ptr<const Body> body_;
};

// Sends a tuple of the latest values once every signal has sent one, then on every value.
// Completes when all complete; the first error ends it.
template <class... Ts>
Signal<std::tuple<Ts...>> combineLatest(Signal<Ts>... signals) {
  using Out = std::tuple<Ts...>;
  return Signal<Out>::create([signals...](const std::shared_ptr<Observer<Out>>& o) -> DisposablePtr {
    struct State {
      std::mutex mutex;
      std::tuple<std::optional<Ts>...> latest;
      std::size_t completed = 0;
    };
    auto st = std::make_shared<State>();
    auto all = std::make_shared<CompositeDisposable>();
    auto subscribeAt = [&](auto index, const auto& signal) {
      constexpr std::size_t I = decltype(index)::value;
      using V = typename std::decay_t<decltype(signal)>::ValueType;
      all->add(signal.subscribe(
          [st, o](const V& v) {
            std::optional<Out> out;
            {
              std::lock_guard<std::mutex> lock(st->mutex);
              std::get<I>(st->latest) = v;
              bool ready = std::apply([](const auto&... opt) { return (opt.has_value() && ...); }, st->latest);
              if (ready) out = std::apply([](const auto&... opt) { return Out(*opt...); }, st->latest);
            }
            if (out) o->sendNext(*out);
          },
          // Ending `o` disposes of the subscription, `all` with it (its termination hook).
          // The handlers hold `all` only weakly: the sources' subscriptions, which `all`
          // holds, keep these handlers, and a strong hold would keep both alive for ever
          // when the sources never end and nobody disposes.
          [o, weakAll = std::weak_ptr<CompositeDisposable>(all)](const Error& e) {
            o->sendError(e);
            if (auto a = weakAll.lock()) a->dispose();
          },
          [st, o, weakAll = std::weak_ptr<CompositeDisposable>(all)] {
            bool done;
            {
              std::lock_guard<std::mutex> lock(st->mutex);
              done = ++st->completed == sizeof...(Ts);
            }
            if (done) {
              o->sendCompleted();
              if (auto a = weakAll.lock()) a->dispose();
            }
          }));
    };
    [&]<std::size_t... Is>(std::index_sequence<Is...>) {
      (subscribeAt(std::integral_constant<std::size_t, Is>{}, std::get<Is>(std::tie(signals...))), ...);
    }(std::index_sequence_for<Ts...>{});
    return all;
  });
}

}  // namespace rx
