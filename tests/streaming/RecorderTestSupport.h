#pragma once
// A recorder listener that keeps every report, and a check of a recording, for the recorder
// and GoPro tests. Reports arrive on any thread; the test reads them on the main thread.
#include <chrono>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/net/TcpTable.h"
#include "streaming/StreamingCallbackListener.h"
#include "tests/support/Ffprobe.h"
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

// Each source or encoder is taken up at a key frame: every picture published in `recording`
// decodes, and the first one at each new size is a key frame.
inline void expectEachSizeOpensWithAKeyFrame(const std::string& recording, int minSizeChanges) {
  int exitCode = -1;
  const auto errors = kwltest::runCommand("ffmpeg -nostdin -v error -xerror -i '" + recording + "' -f null - 2>&1",
                                          &exitCode);
  EXPECT_EQ(exitCode, 0) << errors;
  EXPECT_EQ(errors, "");
  const auto packets = kwltest::runCommand("ffprobe -v error -select_streams v -count_packets -show_entries "
                                           "stream=nb_read_packets -of csv=p=0 '" + recording + "'", &exitCode);
  const auto frames = kwltest::runCommand("ffprobe -v error -select_streams v -show_entries frame=width,height,key_frame "
                                          "-of csv=p=0 '" + recording + "'", &exitCode);
  std::istringstream lines(frames);
  std::string line, size;
  int decoded = 0, sizeChanges = 0;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    ++decoded;
    const auto comma = line.find(',');
    const std::string here = line.substr(comma + 1);
    if (here != size) {
      ++sizeChanges;
      EXPECT_EQ(line.substr(0, comma), "1") << "picture " << decoded << " opens " << here << " without a key frame";
      size = here;
    }
  }
  EXPECT_EQ(std::to_string(decoded), packets.substr(0, packets.find_first_of(",\n"))) << "pictures published that do not decode";
  EXPECT_GE(sizeChanges, minSizeChanges) << frames;
}

// The TCP connections a server on 127.0.0.1:`port` holds open with its clients, as the
// kernel's table shows them (the server's side).
inline int establishedConnectionsTo(int port) {
  const auto rows = net::readTcpTable(net::IpFamily::V4);
  if (!rows) return -1;
  int n = 0;
  for (const auto& row : *rows) {
    if (row.localPort == port && row.state == net::TcpState::Established) ++n;
  }
  return n;
}

}  // namespace recordertest
