#pragma once
// The file engine of the file-based H.264 encoder: a movie writer encodes camera samples
// into "capture<N>.mp4" (N = 1..5 in turn) in the temporary folder while a reader follows
// the file as it grows, finds its "mdat" atom, cuts the length-prefixed NAL units out of
// it as soon as they are whole on disk, groups them into access units and hands each on
// with the time value of the frame it came from. The decoder configuration ("avcC"),
// which a movie only holds once finished, comes from a one-frame header file
// "params.mp4" written beside it and finished at once. The output file is replaced once
// it passes 50 MiB or the bit rate was set.
//
// Threads: encodeFrame on the producer's thread (one at a time); the output block runs
// on the reading queue, the params block on a movie writer's finishing thread or (after a
// change of bit rate) on the producer's thread. The rest: any thread.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class FileReadSource;
class VideoEncoder;
namespace foundation {
class SerialQueue;
}
namespace media {
struct SampleBuffer;
}

class AVEncoder : public std::enable_shared_from_this<AVEncoder> {
 public:
  using NALUnits = std::vector<std::vector<std::uint8_t>>;
  using OutputBlock = std::function<void(const NALUnits& units, std::int64_t timeValue)>;
  using ParamsBlock = std::function<void(const std::vector<std::uint8_t>& avcC)>;
  static constexpr std::uint64_t kFileSizeLimit = 52428800;
  static constexpr int kFileCount = 5;

  static std::shared_ptr<AVEncoder> encoderForWidth(std::int64_t width, std::int64_t height, std::uint64_t bitrate,
                                                    const std::string& videoProfile, std::int64_t keyFrameInterval);
  ~AVEncoder();
  AVEncoder(const AVEncoder&) = delete;
  AVEncoder& operator=(const AVEncoder&) = delete;

  // Must come before the first frame: the next frame goes also to the header file.
  void encodeWithBlock(OutputBlock output, ParamsBlock params);
  // False only when a writer refused the frame (failed); frames before the header file was
  // read are dropped with true.
  bool encodeFrame(const media::SampleBuffer& sample);
  // A copy of the last decoder configuration read, or empty before the first.
  std::vector<std::uint8_t> getConfigData() const;
  // Writes the next frame into a new header file at the new bit rate; the completion gets
  // true once its configuration was read. The output file and its bit rate stay.
  void prepareExtradataForNewBitrate(std::uint64_t bitrate, std::function<void(bool)> completion);
  // Every set, with the same value or not, moves the output to a new file at the next frame.
  void setBitrate(std::uint64_t bitrate);
  std::uint64_t bitrate() const { return bitrate_.load(); }
  void shutdown();

  // The number in the current output file's name.
  int currentFile() const;
  std::string currentPath() const;
  std::string headerPath() const;
  // The size past which the output file is replaced (tests set a small one).
  void setFileSizeLimit(std::uint64_t bytes) { fileSizeLimit_ = bytes; }

  // Reads the first enabled track's decoder configuration out of a finished movie.
  static bool parseParams(const std::string& path, std::vector<std::uint8_t>& avcC, int& lengthSize);

 private:
  AVEncoder() = default;
  std::string makeFilename() const;
  void onParamsCompletion();
  void onNewExtradataCompletion();
  void startReading(const std::string& path);  // reading queue
  void onFileUpdate();                         // reading queue
  std::int64_t findMDAT(std::int64_t available);  // reading queue; what is left after it
  void readAndDeliver(std::int64_t count);     // reading queue
  void onNALU(std::vector<std::uint8_t> unit);  // reading queue
  void onEncodedFrame();                        // reading queue
  void swapFiles(const std::string& oldPath);   // reading queue
  bool readBytes(std::uint8_t* out, std::size_t count);
  std::int64_t popTime();

  // The encoder's lock: parameter flags, writers, the change of file.
  mutable std::mutex lock_;
  std::shared_ptr<VideoEncoder> headerWriter_;
  std::shared_ptr<VideoEncoder> writer_;
  bool swapping_ = false;
  int currentFile_ = 1;
  bool needParams_ = false;
  bool needNewExtradata_ = false;
  bool bitrateChanged_ = false;
  bool shutDown_ = false;
  std::atomic<bool> canSaveSamples_{false};
  std::shared_ptr<foundation::SerialQueue> readQueue_;
  std::shared_ptr<FileReadSource> readSource_;
  OutputBlock output_;
  ParamsBlock params_;
  std::function<void(bool)> extradataBlock_;

  std::string folder_;
  std::int64_t width_ = 0, height_ = 0, keyFrameInterval_ = 0;
  std::atomic<std::uint64_t> bitrate_{0};
  std::string videoProfile_;
  std::atomic<std::uint64_t> fileSizeLimit_{kFileSizeLimit};

  mutable std::mutex configMutex_;
  std::vector<std::uint8_t> avcC_;
  std::atomic<int> lengthSize_{4};

  // Time values of the frames given to the output file, under their own lock.
  std::mutex timesMutex_;
  std::deque<std::int64_t> times_;

  // Reading state: the reading queue only (and a finished file's rest, also there).
  int inputFile_ = -1;
  std::int64_t readPosition_ = 0;
  bool foundMDAT_ = false;
  std::int64_t posMDAT_ = 0;
  std::int64_t bytesToNextAtom_ = 0;
  bool brokenFile_ = false;
  int prevNalIdc_ = 0;
  int prevNalType_ = 0;
  NALUnits pendingNALU_;
};
