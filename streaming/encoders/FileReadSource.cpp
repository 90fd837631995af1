/*
 * Polls a file's size with fstat on a serial queue: each tick runs the handler if the size differs
 * from the last one seen, then queues the next tick. Queued ticks share ownership of the state, so
 * one still pending after the source is destroyed finds the cancelled flag set and stops.
 */
#include "streaming/encoders/FileReadSource.h"

#include <sys/stat.h>

#include <atomic>

#include "platform/foundation/DispatchQueue.h"

struct FileReadSource::State {
  // Weak, because queued ticks hold this state: a strong pointer would keep queue and state alive
  // through each other.
  std::weak_ptr<foundation::SerialQueue> queue;
  int fd = -1;
  std::function<void()> handler;
  std::chrono::milliseconds interval{5};
  std::atomic<bool> cancelled{false};
  std::atomic<bool> resumed{false};
  // Starts at -1, so even an empty file triggers the first call.
  long long lastSize = -1;  // queue only

  static void tick(const std::shared_ptr<State>& self) {
    if (self->cancelled) return;
    struct stat st {};
    if (fstat(self->fd, &st) == 0 && st.st_size != self->lastSize) {
      self->lastSize = st.st_size;
      if (self->handler) self->handler();
    }
    // The handler itself may have cancelled.
    if (self->cancelled) return;
    if (auto queue = self->queue.lock()) {
      queue->after(self->interval, [self] { tick(self); });
    }
  }
};

FileReadSource::FileReadSource(std::shared_ptr<foundation::SerialQueue> queue, int fd, std::function<void()> handler,
                               std::chrono::milliseconds interval)
    : state_(std::make_shared<State>()) {
  state_->queue = queue;
  state_->fd = fd;
  state_->handler = std::move(handler);
  state_->interval = interval;
}

FileReadSource::~FileReadSource() { cancel(); }

void FileReadSource::resume() {
  // A second resume would start a second chain of ticks.
  if (state_->resumed.exchange(true)) return;
  if (auto queue = state_->queue.lock()) {
    queue->async([self = state_] { State::tick(self); });
  }
}

void FileReadSource::cancel() { state_->cancelled = true; }
