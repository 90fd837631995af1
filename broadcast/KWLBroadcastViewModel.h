#pragma once
// The broadcaster's state of one broadcast: created, started, pinged and stopped on the
// server by the broadcaster screens. Main queue.
#include <cstdint>
#include <optional>

class KWLBroadcastViewModel {
 public:
  KWLBroadcastViewModel() = default;
  const std::optional<std::int64_t>& broadcastID() const { return broadcastID_; }

 private:
  std::optional<std::int64_t> broadcastID_;
};
