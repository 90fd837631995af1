#pragma once
// Named notifications delivered synchronously on the posting thread. Any thread.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace foundation {

struct Notification {
  explicit Notification(std::string name, const void* object = nullptr);
  Notification(std::string name, const void* object, Value userInfo);

  std::string name;
  const void* object = nullptr;  // the sender, compared by identity
  // A dictionary, or null.
  const Value& userInfo() const;

 private:
  std::shared_ptr<const Value> userInfo_;  // null for a notification without one
};

// Keeps an observation alive; destroying it (or calling remove()) stops delivery,
// even to a post already under way.
class ObserverToken {
 public:
  virtual ~ObserverToken() = default;
  virtual void remove() = 0;
};
using Observer = std::unique_ptr<ObserverToken>;

class NotificationCenter {
 public:
  NotificationCenter();
  ~NotificationCenter();
  static NotificationCenter& defaultCenter();

  // Observes `name` (empty: every name), from `object` only when it is not null.
  [[nodiscard]] Observer addObserver(std::string name, const void* object,
                                     std::function<void(const Notification&)> handler);
  [[nodiscard]] Observer addObserver(std::string name, std::function<void(const Notification&)> handler) {
    return addObserver(std::move(name), nullptr, std::move(handler));
  }

  void post(const Notification& note);
  void post(std::string name);
  void post(std::string name, const void* object);
  void post(std::string name, const void* object, Value userInfo);

 private:
  struct Entry;
  class Token;
  std::shared_ptr<std::mutex> mutex_;
  std::shared_ptr<std::vector<std::shared_ptr<Entry>>> entries_;
};

}  // namespace foundation
