#pragma once
// What the capture session needs of a camera: the picture size and rate it was asked for,
// and frames handed to an output from the camera's own thread between startRunning and
// stopRunning. startRunning/stopRunning: one controlling thread.
#include <functional>
#include <memory>

namespace media {

struct SampleBuffer;

class Camera {
 public:
  using Output = std::function<void(std::shared_ptr<SampleBuffer>)>;

  virtual ~Camera() = default;
  virtual int width() const = 0;
  virtual int height() const = 0;
  virtual int frameRate() const = 0;
  virtual void startRunning(Output output) = 0;
  // Returns once no more frames will be handed to the output.
  virtual void stopRunning() = 0;
  virtual bool isRunning() const = 0;
};

}  // namespace media
