#pragma once
// Stands in for the platform's asset writer: writes a QuickTime movie (H.264 video from
// BGRA samples through x264, AAC audio from PCM samples through libavcodec's encoder)
// with libavformat. Inputs are added before startWriting; the session's start time is
// subtracted from every sample's time. finishWriting completes on the writer's own thread.
//
// Threads: any thread, one call at a time (the caller orders them); the completion of
// finishWriting runs on the writer's finishing thread, and may drop the last reference.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Error.h"

struct AVFormatContext;

namespace media {

struct SampleBuffer;
class AssetWriterInputState;

enum class MediaType { Unknown = 0, Video, Audio };
enum class AssetWriterStatus { Unknown = 0, Writing, Completed, Failed, Cancelled };

// How a picture of another shape is fitted to the output size: stretched (Resize), fitted
// whole with black bars (ResizeAspect) or filling the output with the overflow cropped
// equally from both sides (ResizeAspectFill).
enum class VideoScalingMode { Unknown = 0, Resize, ResizeAspect, ResizeAspectFill };

struct VideoOutputSettings {
  int width = 0;
  int height = 0;
  std::int64_t averageBitRate = 0;
  int maxKeyFrameInterval = 0;
  std::string profileLevel;  // "H264_Main_AutoLevel", "H264_Baseline_3_1", ...
  VideoScalingMode scalingMode = VideoScalingMode::Resize;
  // The track's display rotation in degrees, as the platform's transform gives it (90 for
  // a portrait recording from a landscape sensor; ffprobe reports it as -90); 0 leaves it
  // upright.
  int rotationDegrees = 0;
};

struct AudioOutputSettings {
  double sampleRate = 44100;
  int channels = 1;
  std::int64_t bitRate = 64000;
};

class AssetWriterInput {
 public:
  static std::shared_ptr<AssetWriterInput> video(VideoOutputSettings settings);
  static std::shared_ptr<AssetWriterInput> audio(AudioOutputSettings settings);
  ~AssetWriterInput();

  MediaType mediaType() const { return type_; }
  void setExpectsMediaDataInRealTime(bool on) { realTime_ = on; }
  bool expectsMediaDataInRealTime() const { return realTime_; }
  bool isReadyForMoreMediaData() const;
  // False when the sample is refused (not writing, finished, wrong kind, encoder error).
  bool appendSampleBuffer(const SampleBuffer& sample);
  void markAsFinished();

 private:
  friend class AssetWriter;
  friend class AssetWriterInputState;
  explicit AssetWriterInput(MediaType type);
  MediaType type_;
  bool realTime_ = false;
  VideoOutputSettings video_;
  AudioOutputSettings audio_;
  std::unique_ptr<AssetWriterInputState> state_;
};

class AssetWriter {
 public:
  // fileType: "mov" (QuickTime movie) or "mp4".
  static foundation::Result<std::shared_ptr<AssetWriter>> create(const std::string& path, const std::string& fileType);
  ~AssetWriter();

  void setShouldOptimizeForNetworkUse(bool on) { optimizeForNetwork_ = on; }
  bool canAddInput(const AssetWriterInput& input) const;
  void addInput(std::shared_ptr<AssetWriterInput> input);
  bool startWriting();
  void startSessionAtSourceTime(std::int64_t timeUs);
  // Finishes the file on the writer's thread, then calls `completion` there.
  void finishWriting(std::function<void()> completion);

  AssetWriterStatus status() const;
  const std::string& path() const { return path_; }
  std::string errorText() const;

 private:
  AssetWriter(std::string path, std::string fileType);
  void finishNow();

  std::string path_;
  std::string fileType_;
  bool optimizeForNetwork_ = false;
  mutable std::mutex mutex_;
  AssetWriterStatus status_ = AssetWriterStatus::Unknown;
  std::string error_;
  AVFormatContext* format_ = nullptr;
  bool headerWritten_ = false;
  bool sessionStarted_ = false;
  std::int64_t sessionStartUs_ = 0;
  std::vector<std::shared_ptr<AssetWriterInput>> inputs_;
  std::mutex finisherMutex_;  // guards finisher_
  std::thread finisher_;
  friend class AssetWriterInputState;
  friend class AssetWriterInput;
};

}  // namespace media
