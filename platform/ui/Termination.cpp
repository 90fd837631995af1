#include "platform/ui/Termination.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

namespace ui {

Termination& Termination::shared() {
  // Kept for the life of the process: holds may be released by threads that end late.
  static auto* termination = new Termination();
  return *termination;
}

Termination::Hold Termination::hold(std::string what) {
  std::uint64_t id = 0;
  {
    std::lock_guard lock(mutex_);
    id = nextId_++;
    holds_.emplace(id, std::move(what));
  }
  return Hold(nullptr, [this, id](void*) { release(id); });
}

void Termination::release(std::uint64_t id) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    holds_.erase(id);
    wake = terminating_ && holds_.empty();
  }
  // The main loop waiting in runUntilReleased looks again.
  if (wake) foundation::RunLoop::main().async([] {});
}

bool Termination::isHeld() const {
  std::lock_guard lock(mutex_);
  return !holds_.empty();
}

std::vector<std::string> Termination::holders() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& [id, what] : holds_) out.push_back(what);
  return out;
}

void Termination::terminate() {
  {
    std::lock_guard lock(mutex_);
    if (terminating_) return;
    terminating_ = true;
  }
  foundation::NotificationCenter::defaultCenter().post(kApplicationWillTerminateNotification, this);
}

bool Termination::isTerminating() const {
  std::lock_guard lock(mutex_);
  return terminating_;
}

bool Termination::runUntilReleased(std::chrono::milliseconds bound) {
  foundation::RunLoop::main().runUntil([this] { return !isHeld(); }, bound);
  if (!isHeld()) return true;
  std::string names;
  for (const auto& what : holders()) names += (names.empty() ? "" : ", ") + what;
  foundation::logWarning("Termination", "ending with work still running: " + names);
  return false;
}

void Termination::reset() {
  std::lock_guard lock(mutex_);
  terminating_ = false;
}

}  // namespace ui
