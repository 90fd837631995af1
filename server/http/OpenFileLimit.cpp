/*
 * Reads and raises the process's soft descriptor limit, passing the hard limit back unchanged.
 */
#include "server/http/OpenFileLimit.h"

#include <sys/resource.h>

#include <algorithm>

namespace kwlserver {

std::size_t raiseOpenFileLimit(std::size_t wanted) {
  rlimit limit{};
  // Here 0 means that the limit could not be read.
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  const rlim_t target = limit.rlim_max == RLIM_INFINITY ? static_cast<rlim_t>(wanted)
                                                        : std::min<rlim_t>(static_cast<rlim_t>(wanted), limit.rlim_max);
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < target) {
    rlimit raised = limit;
    raised.rlim_cur = target;
    // Copied back only on success, so a refused raise reports the old limit.
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return limit.rlim_cur == RLIM_INFINITY ? wanted : static_cast<std::size_t>(limit.rlim_cur);
}

std::size_t openFileLimit() {
  rlimit limit{};
  // A failed read gives the same 1,048,576 as no limit.
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 1u << 20;
  return static_cast<std::size_t>(limit.rlim_cur);
}

}  // namespace kwlserver
