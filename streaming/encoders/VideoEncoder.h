#pragma once
// One movie writer writing one QuickTime file of H.264 (no frame reordering, aspect-fill
// scaling) from camera samples, for the file-based encoder (AVEncoder.h).
//
// Threads: encodeFrame from the producer's thread under the owner's lock; the completion
// of finishWithCompletionHandler runs on the writer's finishing thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace media {
class AssetWriter;
class AssetWriterInput;
struct SampleBuffer;
}  // namespace media

class VideoEncoder {
 public:
  // Deletes any file at the path and prepares a writer for it; a writer that cannot be
  // made leaves an encoder whose every frame is refused.
  static std::shared_ptr<VideoEncoder> encoderForPath(const std::string& path, std::int64_t width,
                                                      std::int64_t height, std::uint64_t bitrate,
                                                      const std::string& videoProfile, std::int64_t keyFrameInterval);
  // Starts the file at the first sample's time. True when the sample was written or
  // dropped (data not ready, input busy); false once the writer has failed.
  bool encodeFrame(const media::SampleBuffer& sample);
  // Finishes the file while it is being written and calls `handler` when done; in any
  // other state nothing happens and the handler is not called.
  void finishWithCompletionHandler(std::function<void()> handler);

  std::string path() const;
  void setPath(std::string path);
  std::uint64_t bitrate() const { return bitrate_; }

 private:
  VideoEncoder() = default;
  mutable std::mutex pathMutex_;
  std::string path_;
  std::shared_ptr<media::AssetWriter> writer_;
  std::shared_ptr<media::AssetWriterInput> writerInput_;
  std::uint64_t bitrate_ = 0;
};
