#pragma once
// The process's limit of open descriptors (RLIMIT_NOFILE): each viewer and each idle
// connection holds a socket, and the usual soft limit of 1,024 is soon reached. Any thread;
// call before opening many sockets.
#include <cstddef>

namespace kwlserver {

// Raises the soft limit towards `wanted`, as far as the hard limit allows (never lowers it);
// the soft limit afterwards.
std::size_t raiseOpenFileLimit(std::size_t wanted);

// The soft limit now (1 << 20 when there is none).
std::size_t openFileLimit();

}  // namespace kwlserver
