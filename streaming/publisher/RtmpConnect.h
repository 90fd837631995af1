#pragma once
// Connecting a librtmp session within one deadline. The library's own RTMP_Connect makes
// the TCP connection with a blocking connect() that only the kernel bounds (a peer that
// drops connection requests holds it for minutes); here that step is split off: the name
// lookup and the TCP connection are made by the deadline, then the library's handshake,
// connect and publish commands (RTMP_Connect1, RTMP_ConnectStream) run with the socket
// shut down when the deadline passes, so whatever the library waits in returns.
//
// Threads: any; one call per session at a time.
#include <chrono>

struct RTMP;

struct RtmpSocketOptions {
  // Reads and writes that stall this long fail (SO_RCVTIMEO and SO_SNDTIMEO).
  int ioTimeoutS = 10;
  // Send and receive buffers are raised to at least this (0: left as they are).
  int minimumBufferBytes = 0;
};

// The session must be set up (RTMP_Init, RTMP_SetupURL, RTMP_EnableWrite). True when the
// stream is connected and published by the deadline; on false the caller closes the
// session (RTMP_Close).
bool rtmpConnectWithin(RTMP* rtmp, std::chrono::steady_clock::time_point deadline, const RtmpSocketOptions& options);
