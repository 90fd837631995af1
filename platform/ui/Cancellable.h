#pragma once
// Something under way that can be called off. Any thread.
namespace ui {

class Cancellable {
 public:
  virtual ~Cancellable() = default;
  virtual void cancel() = 0;
};

}  // namespace ui
