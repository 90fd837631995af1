#pragma once
// Calls a handler on a serial queue whenever a file open for reading has grown (or
// shrunk) since the last call, by looking at its size every few milliseconds: a regular
// file is always "readable", so readiness cannot tell new bytes apart. Made suspended;
// resume starts it, cancel ends it (a handler already running finishes).
//
// Threads: resume and cancel from any thread; the handler runs on the queue.
#include <chrono>
#include <functional>
#include <memory>

namespace foundation {
class SerialQueue;
}

class FileReadSource {
 public:
  FileReadSource(std::shared_ptr<foundation::SerialQueue> queue, int fd, std::function<void()> handler,
                 std::chrono::milliseconds interval = std::chrono::milliseconds(5));
  ~FileReadSource();
  FileReadSource(const FileReadSource&) = delete;
  FileReadSource& operator=(const FileReadSource&) = delete;

  void resume();
  void cancel();

 private:
  struct State;
  std::shared_ptr<State> state_;
};
