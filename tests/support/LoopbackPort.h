#pragma once
// Loopback TCP helpers for fixtures that start a peer program on 127.0.0.1: a port that
// is free now (the kernel's pick; another process may still take it before the peer
// binds), whether something accepts connections on a port, and whether the one listening
// there is a given process. Any thread. Free of the
// test framework, so benchmarks compile it too.

namespace kwltest {

// A free TCP port on 127.0.0.1, or 0 when none could be had.
int freeLoopbackPort();
// A free TCP port on 127.0.0.1 below the range the kernel hands out for outgoing connections,
// which any process's next connection could take before a peer binds the port; the kernel's
// pick when none is found there.
int freeListeningPort();
// Whether a TCP connection to 127.0.0.1:port is accepted (the connection is closed again).
bool acceptsOnLoopback(int port);
// A client socket connected to 127.0.0.1:port (blocking, close-on-exec); -1 when refused.
int connectToLoopback(int port);
// Whether process `pid` itself holds the socket listening on 127.0.0.1:port (or on every
// address at that port), as /proc shows: a peer that accepts connections on its port may be
// another process that took the port first.
bool listensOnLoopback(int pid, int port);

}  // namespace kwltest
