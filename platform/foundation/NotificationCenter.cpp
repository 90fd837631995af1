/*
 * Delivers a posted notification to the observers whose name and object filters match it.
 * Registration puts a shared entry in a list and returns a token that takes it out again; posting
 * copies the matching entries under the lock and calls their handlers after releasing it. A token
 * refers to the list and mutex only weakly, so center and token may be destroyed in either order.
 */
#include "platform/foundation/NotificationCenter.h"

#include "platform/foundation/Json.h"

#include <algorithm>
#include <atomic>

namespace foundation {

Notification::Notification(std::string name, const void* object) : name(std::move(name)), object(object) {}

Notification::Notification(std::string name, const void* object, Value userInfo)
    : name(std::move(name)), object(object), userInfo_(std::make_shared<const Value>(std::move(userInfo))) {}

const Value& Notification::userInfo() const {
  static const Value null;
  return userInfo_ ? *userInfo_ : null;
}

struct NotificationCenter::Entry {
  std::string name;
  const void* object;
  std::function<void(const Notification&)> handler;
  std::atomic<bool> alive{true};
};

class NotificationCenter::Token final : public ObserverToken {
 public:
  Token(std::weak_ptr<std::mutex> mutex, std::weak_ptr<std::vector<std::shared_ptr<Entry>>> entries,
        std::shared_ptr<Entry> entry)
      : mutex_(std::move(mutex)), entries_(std::move(entries)), entry_(std::move(entry)) {}
  ~Token() override { remove(); }
  void remove() override {
    if (!entry_) return;
    // Cleared before the entry leaves the list: a post that already copied the entry checks this
    // flag and skips the handler.
    entry_->alive = false;
    auto mutex = mutex_.lock();
    auto entries = entries_.lock();
    if (mutex && entries) {
      std::lock_guard lock(*mutex);
      entries->erase(std::remove(entries->begin(), entries->end(), entry_), entries->end());
    }
    // The list's reference went under the lock, this one goes after it: destroying the handler may
    // destroy another token it captured, whose remove() takes the same mutex.
    entry_.reset();
  }

 private:
  std::weak_ptr<std::mutex> mutex_;
  std::weak_ptr<std::vector<std::shared_ptr<Entry>>> entries_;
  std::shared_ptr<Entry> entry_;
};

NotificationCenter::NotificationCenter()
    : mutex_(std::make_shared<std::mutex>()), entries_(std::make_shared<std::vector<std::shared_ptr<Entry>>>()) {}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter() {
  // Never destroyed, so posts during static destruction still find it.
  static NotificationCenter* center = new NotificationCenter;
  return *center;
}

Observer NotificationCenter::addObserver(std::string name, const void* object,
                                         std::function<void(const Notification&)> handler) {
  auto entry = std::make_shared<Entry>();
  entry->name = std::move(name);
  entry->object = object;
  entry->handler = std::move(handler);
  {
    std::lock_guard lock(*mutex_);
    entries_->push_back(entry);
  }
  return std::make_unique<Token>(mutex_, entries_, std::move(entry));
}

void NotificationCenter::post(const Notification& note) {
  std::vector<std::shared_ptr<Entry>> targets;
  {
    std::lock_guard lock(*mutex_);
    for (const auto& e : *entries_) {
      if (!e->name.empty() && e->name != note.name) continue;
      // An observer bound to an object also misses posts whose object is null.
      if (e->object && e->object != note.object) continue;
      targets.push_back(e);
    }
  }
  // Runs unlocked and in registration order, so a handler may post, add or remove observers; one
  // added here hears only later posts.
  for (const auto& e : targets) {
    if (e->alive && e->handler) e->handler(note);
  }
}

void NotificationCenter::post(std::string name) { post(Notification(std::move(name))); }

void NotificationCenter::post(std::string name, const void* object) { post(Notification(std::move(name), object)); }

void NotificationCenter::post(std::string name, const void* object, Value userInfo) {
  post(Notification(std::move(name), object, std::move(userInfo)));
}

}  // namespace foundation
