#pragma once
// A handle to work in flight. cancel() may be called from any thread, any number of
// times; after it returns, the work's completion is not called.
namespace net {

class Cancellable {
 public:
  virtual ~Cancellable() = default;
  virtual void cancel() = 0;
  virtual bool isCancelled() const = 0;
};

}  // namespace net
