#pragma once
// A recorder listener that keeps every report, for the recorder and GoPro tests. Reports
// arrive on any thread; the test reads them on the main thread.
#include <chrono>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "streaming/StreamingCallbackListener.h"
#include "tests/support/TestEnvironment.h"

namespace recordertest {

class Listener : public StreamingCallbackListener {
 public:
  using Reports = std::vector<std::pair<int, std::string>>;
  void streamingStateChanged(std::int32_t code, const std::string& message) override {
    std::lock_guard lock(mutex_);
    states_.emplace_back(code, message);
  }
  void streamingErrorWithMessage(std::int32_t code, const std::string& message) override {
    std::lock_guard lock(mutex_);
    errors_.emplace_back(code, message);
  }
  void goproStateChanged(std::int32_t state) override {
    std::lock_guard lock(mutex_);
    gopro_.push_back(state);
  }
  Reports states() const {
    std::lock_guard lock(mutex_);
    return states_;
  }
  Reports errors() const {
    std::lock_guard lock(mutex_);
    return errors_;
  }
  std::vector<int> gopro() const {
    std::lock_guard lock(mutex_);
    return gopro_;
  }
  std::vector<int> codes() const {
    std::vector<int> out;
    for (const auto& s : states()) out.push_back(s.first);
    return out;
  }
  int count(int code) const {
    int n = 0;
    for (const auto& s : states()) n += s.first == code ? 1 : 0;
    return n;
  }
  std::string describe() const {
    std::ostringstream out;
    for (const auto& s : states()) out << s.first << " " << s.second << "; ";
    for (const auto& e : errors()) out << "error " << e.first << " " << e.second << "; ";
    return out.str();
  }
  // Pumps the main run loop until `done` holds, at most `timeout`.
  bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) const {
    return kwltest::pumpUntil(done, timeout);
  }

 private:
  mutable std::mutex mutex_;
  Reports states_;
  Reports errors_;
  std::vector<int> gopro_;
};

}  // namespace recordertest
