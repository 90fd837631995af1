#pragma once
// Writes video sample buffers into "video.mp4" in the documents directory: a QuickTime
// movie (whatever the name says) with H.264 at 360 x 640 and 700,000 b/s, pictures of
// another shape scaled to fill it with the overflow cropped. The session starts at time
// zero and the samples keep the capture clock's presentation times.
//
// Threads: one queue at a time (the recorder's movie-writing or processing queue);
// stopVideoWriter blocks its caller until the file is complete.
#include <memory>

namespace media {
class AssetWriter;
class AssetWriterInput;
struct SampleBuffer;
}  // namespace media

class KWLAssetWriter {
 public:
  static constexpr int kWidth = 360;
  static constexpr int kHeight = 640;
  static constexpr int kAverageBitRate = 700000;
  static constexpr const char* kFileName = "video.mp4";

  KWLAssetWriter() = default;
  ~KWLAssetWriter();
  KWLAssetWriter(const KWLAssetWriter&) = delete;
  KWLAssetWriter& operator=(const KWLAssetWriter&) = delete;

  // Replaces "video.mp4" (an old one that cannot be removed leaves the writer without a
  // file) and starts writing at source time zero.
  void startVideoWriter();
  // Appends the sample when the input is ready for more; otherwise it is dropped.
  void writeSampleBuffer(const media::SampleBuffer& sample);
  // Marks the input finished, finishes the file and waits until it is complete.
  void stopVideoWriter();

  const std::shared_ptr<media::AssetWriter>& videoWriter() const { return _videoWriter; }
  void setVideoWriter(std::shared_ptr<media::AssetWriter> w) { _videoWriter = std::move(w); }
  const std::shared_ptr<media::AssetWriterInput>& videoWriterInput() const { return _videoWriterInput; }
  void setVideoWriterInput(std::shared_ptr<media::AssetWriterInput> i) { _videoWriterInput = std::move(i); }

 private:
  std::shared_ptr<media::AssetWriter> _videoWriter;
  std::shared_ptr<media::AssetWriterInput> _videoWriterInput;
};
