#pragma once
// A GoPro camera on its own Wi-Fi as a video source: asks the camera for its status over
// HTTP, starts its live preview stream and keeps it alive with a UDP datagram every 2 s,
// reads the stream (MPEG-TS over UDP, H.264) with libavformat on "readFrame.queue",
// forwards its parameter sets and slices as they come and decodes the pictures for the
// preview on "decode.queue". A status poll every 5 s reports the camera's loss.
//
// The camera's address is configurable (KWLGoProCameraAddress); only datagrams from the
// camera's host are read. A controller streams at most once.
//
// Threads: isGoProLive, startLive, stopLive and the setters on the main thread (HTTP
// results and timers run there); stopLive blocks until the reader has ended, which a stop
// makes prompt (the blocking reads are interrupted). parseH264 and parseVideoMetaData:
// the reading queue (or a test, alone).
#include <atomic>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>
#include <vector>

#include "streaming/gopro/PacketQueue.h"

namespace foundation {
class SerialQueue;
class Timer;
}  // namespace foundation
namespace net {
class DatagramSocket;
class HttpClient;
}  // namespace net

class KWLGoProControllerDelegate;
struct AVCodecContext;

struct KWLGoProCameraAddress {
  std::string host = "10.5.5.9";  // the camera on its own network
  int httpPort = 80;
  int keepAlivePort = 8554;       // where the keep-alive goes, on the camera
  std::string streamListenHost = "0.0.0.0";
  int streamPort = 8554;          // where the camera's stream arrives, here
};

class KWLGoProController : public std::enable_shared_from_this<KWLGoProController> {
 public:
  static constexpr std::size_t kParameterSetSize = 1024;
  static constexpr const char* kKeepAlive = "_GPHD_:0:0:2:0.000000";

  // initGoProController
  static std::shared_ptr<KWLGoProController> initGoProController(KWLGoProCameraAddress address = defaultCameraAddress());
  ~KWLGoProController();
  KWLGoProController(const KWLGoProController&) = delete;
  KWLGoProController& operator=(const KWLGoProController&) = delete;

  // The address new controllers use (the configuration sets it at start-up).
  static KWLGoProCameraAddress defaultCameraAddress();
  static void setDefaultCameraAddress(KWLGoProCameraAddress address);

  // Status request (2 s): `live` on success, `offline` on failure; either may be empty.
  void isGoProLive(std::function<void()> live, std::function<void()> offline);
  void startLive();
  void stopLive();
  void keepAlive();
  void setVideoMode();
  void setStreamStatus(bool needStream) { isNeedStream_.store(needStream); }
  void recvDataFromGoPro();
  void decodeDataFromGoPro();
  void parseH264(const std::uint8_t* data, int size);
  void parseVideoMetaData(const std::uint8_t* data, int size);

  // The stream capture file "test.264" in the documents folder; writing is off.
  void createFile();
  void writeFile(const std::uint8_t* data, std::size_t size);
  void writeFileWithoutStartCode(const std::uint8_t* data, std::size_t size);

  std::shared_ptr<KWLGoProControllerDelegate> delegate() const;
  void setDelegate(std::weak_ptr<KWLGoProControllerDelegate> delegate);
  const std::shared_ptr<foundation::Timer>& pingTimer() const { return pingTimer_; }
  const std::shared_ptr<foundation::Timer>& queryStatusTimer() const { return queryStatusTimer_; }

  // Views for tests.
  std::vector<std::uint8_t> storedSps() const;
  std::vector<std::uint8_t> storedPps() const;
  bool isStopped() const { return isStopGoPro_.load(); }
  const KWLGoProCameraAddress& address() const { return address_; }
  std::string cameraUrl(const std::string& path) const;

 private:
  explicit KWLGoProController(KWLGoProCameraAddress address);
  void readLoop();
  void decodeLoop();
  void request(const std::string& path, long timeoutMs, std::function<void(bool ok)> done);
  void setDimensions(int width, int height);

  KWLGoProCameraAddress address_;
  std::unique_ptr<net::DatagramSocket> socket_;
  std::unique_ptr<net::HttpClient> http_;
  std::unique_ptr<foundation::SerialQueue> readFrameQueue_;
  std::unique_ptr<foundation::SerialQueue> decodeQueue_;
  PacketQueue packetQueue_{};
  AVCodecContext* codec_ = nullptr;  // the reader's, used by the decoder while it runs
  mutable std::mutex parameterMutex_;  // the two stores
  std::uint8_t spsData_[kParameterSetSize] = {};
  std::size_t spsSize_ = 0;
  std::uint8_t ppsData_[kParameterSetSize] = {};
  std::size_t ppsSize_ = 0;
  std::atomic<std::int64_t> dimensions_{0};  // width << 32 | height, read as one pair
  std::atomic<bool> isGoProRunning_{false};
  std::atomic<bool> isStopGoPro_{false};
  std::atomic<bool> isNeedStream_{false};
  std::binary_semaphore readPacketSemaphore_{0};
  std::binary_semaphore decodePacketSemaphore_{0};
  std::string filePath_;
  std::FILE* fileHandle_ = nullptr;
  bool enableWriteFile_ = false;
  std::shared_ptr<foundation::Timer> pingTimer_;
  std::shared_ptr<foundation::Timer> queryStatusTimer_;
  mutable std::mutex delegateMutex_;
  std::weak_ptr<KWLGoProControllerDelegate> delegate_;
};
