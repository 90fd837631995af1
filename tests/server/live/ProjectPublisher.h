#pragma once
// Publishes the synthetic camera (moving test picture) and microphone (tone) in real time
// through the project's own chain: the H.264 and AAC encoders, the streamer interface and
// the FLV/RTMP publisher, wired as the recorder wires them. Installs the synthetic
// microphone for its life. start and stop from one thread; the counters from any.
#include <atomic>
#include <chrono>
#include <optional>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kwltest {

class ProjectPublisher {
 public:
  ProjectPublisher();
  ~ProjectPublisher();
  ProjectPublisher(const ProjectPublisher&) = delete;
  ProjectPublisher& operator=(const ProjectPublisher&) = delete;

  // Connects to `url` and starts capturing; false when the first connection failed (the
  // publisher keeps trying on later frames until stop()).
  bool start(const std::string& url, int width, int height, int frameRate, int bitRate);
  void stop();

  int videoFramesSent() const;
  int audioFramesSent() const;
  // When the camera drew the picture numbered `frameNumber` (its counter in the picture);
  // none for a picture not drawn or long gone.
  std::optional<std::chrono::steady_clock::time_point> captureTime(std::int64_t frameNumber) const;
  // When the encoder gave out the picture sent with the stream time stamp `streamMs` (its
  // video tag's) and when its write to the RTMP session returned; none when long gone.
  struct VideoSendTimes {
    std::chrono::steady_clock::time_point encoded, written;
  };
  std::optional<VideoSendTimes> videoSendTimes(std::uint32_t streamMs) const;
  // The time stamps of the recent pictures sent, oldest first.
  std::vector<std::uint32_t> videoSendStamps() const;

 private:
  class Chain;
  std::shared_ptr<Chain> chain_;
};

}  // namespace kwltest
