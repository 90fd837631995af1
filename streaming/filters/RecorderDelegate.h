#pragma once
// What the recorder holds its tap-to-focus manager as: a protocol without operations; the
// recorder asks the manager (by dynamic_cast) for what it offers.
class RecorderDelegate {
 public:
  virtual ~RecorderDelegate() = default;
};
