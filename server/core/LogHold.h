#pragma once
// Holds back the log lines one thread writes while it lives: work that may be thrown away
// (a call tried on a snapshot and then run again as a writer) logs nothing twice. keep()
// writes the held lines to their logs; lines not kept are dropped when it ends.
//
// Threads: made, kept and ended on one thread; it holds only that thread's lines.
#include <string>
#include <string_view>
#include <vector>

namespace kwlserver {

class ServerLog;

class LogHold {
 public:
  LogHold();
  ~LogHold();
  LogHold(const LogHold&) = delete;
  LogHold& operator=(const LogHold&) = delete;

  // Ends the hold and writes what it held, in order.
  void keep();

  // For ServerLog: true when a hold on this thread took the line.
  static bool took(ServerLog& log, std::string_view level, std::string_view component, std::string_view message);

 private:
  struct Line {
    ServerLog* log = nullptr;
    std::string level;
    std::string component;
    std::string message;
  };
  std::vector<Line> lines_;
  LogHold* outer_ = nullptr;
  bool holding_ = true;
};

}  // namespace kwlserver
