/*
 * Chains the holds of a thread through `tHold`: the innermost one still holding collects the lines
 * given to took().
 */
#include "server/core/LogHold.h"

#include "server/core/ServerLog.h"

namespace kwlserver {

namespace {

thread_local LogHold* tHold = nullptr;

}  // namespace

LogHold::LogHold() : outer_(tHold) { tHold = this; }

LogHold::~LogHold() {
  if (holding_) tHold = outer_;
}

// The outer hold takes over before the lines are written, so a line that comes back through took()
// lands there and not in the vector being walked.
void LogHold::keep() {
  if (!holding_) return;
  holding_ = false;
  tHold = outer_;
  for (const auto& line : lines_) {
    if (line.level == "error") {
      line.log->error(line.component, line.message);
    } else if (line.level == "warning") {
      line.log->warning(line.component, line.message);
    } else {
      line.log->info(line.component, line.message);
    }
  }
  lines_.clear();
}

bool LogHold::took(ServerLog& log, std::string_view level, std::string_view component, std::string_view message) {
  if (!tHold) return false;
  tHold->lines_.push_back(Line{&log, std::string(level), std::string(component), std::string(message)});
  return true;
}

}  // namespace kwlserver
