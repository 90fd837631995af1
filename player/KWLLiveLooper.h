#pragma once
// Fetches the first page of a broadcast list now and then every interval, by loop type:
// 0 and 3 popular, 1 following (with the current location), 2 recent; other types fetch
// nothing. A failed fetch delivers none. The timer runs in the common modes of the main
// run loop, holds the looper weakly and ends with it. Main queue only.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/rx/Disposable.h"

class KWLBroadcast;
namespace foundation {
class Timer;
}

class KWLLiveLooper : public std::enable_shared_from_this<KWLLiveLooper> {
 public:
  using Broadcasts = std::optional<std::vector<std::shared_ptr<KWLBroadcast>>>;
  static constexpr double kLoopSeconds = 30;

  static std::shared_ptr<KWLLiveLooper> looper();
  ~KWLLiveLooper();

  // broadcastsWithLoopType:response: — every 30 s, repeating.
  void broadcastsWithLoopType(unsigned long loopType, std::function<void(const Broadcasts&)> response);
  // broadcastsWithLoopType:success:failure:repeat:timeInterval: (failure is never called).
  void broadcastsWithLoopType(unsigned long loopType, std::function<void(const Broadcasts&)> success,
                              std::function<void()> failure, bool repeat, double timeInterval);

  // Loop type text to server path.
  const std::map<std::string, std::string>& loopURLTypeDict();
  void setLoopURLTypeDict(std::map<std::string, std::string> dict) { loopURLTypeDict_ = std::move(dict); }
  const std::shared_ptr<foundation::Timer>& loopTimer() const { return loopTimer_; }

 private:
  void fetch(unsigned long loopType, const std::function<void(const Broadcasts&)>& success);

  std::shared_ptr<foundation::Timer> loopTimer_;
  std::map<std::string, std::string> loopURLTypeDict_;
  rx::DisposablePtr request_;
};
