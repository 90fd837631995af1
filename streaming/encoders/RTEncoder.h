#pragma once
// Writes audio and video samples into a QuickTime movie in the documents folder (AAC
// mono 64 kbit/s, H.264 with the video settings). The recorder writes one microphone
// sample into "audioExtradataFile.mov" to learn when the microphone first delivers.
// A condition lock orders the calls: appendSample and finishEncoding wait until
// startEncoding has run; startEncoding waits until an earlier file was finished.
// The file is removed when the object goes away.
//
// Threads: any; the completion of finishEncodingWithCompletionHandler runs on the
// writer's finishing thread.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace media {
class AssetWriter;
class AssetWriterInput;
struct SampleBuffer;
}  // namespace media

inline constexpr const char* RT_Video_Width_Key = "RT_Video_Width_Key";
inline constexpr const char* RT_Video_Height_Key = "RT_Video_Height_Key";
inline constexpr const char* RT_Video_Average_Bitrate_Key = "RT_Video_Average_Bitrate_Key";
inline constexpr const char* RT_Video_Max_KeyFrame_Interval_Key = "RT_Video_Max_KeyFrame_Interval_Key";
inline constexpr const char* RT_Video_Profile_Level_Key = "RT_Video_Profile_Level_Key";
inline constexpr const char* RT_Audio_Sample_Rate_Key = "RT_Audio_Sample_Rate_Key";
inline constexpr const char* RT_Audio_Bitrate_Key = "RT_Audio_Bitrate_Key";

class RTEncoder {
 public:
  // initWithFilename:videoSettings:audioSettings:
  RTEncoder(const std::string& filename, const nlohmann::json& videoSettings, const nlohmann::json& audioSettings);
  ~RTEncoder();
  RTEncoder(const RTEncoder&) = delete;
  RTEncoder& operator=(const RTEncoder&) = delete;

  void startEncoding();
  void appendSample(const media::SampleBuffer& sample, bool isAudio);
  void finishEncodingWithCompletionHandler(std::function<void()> handler);

  const std::string& path() const { return path_; }
  const std::string& filePath() const { return path_; }
  std::shared_ptr<media::AssetWriter> writer() const { return writer_; }

 private:
  void lockWhenCondition(int condition);
  bool tryLockWhenCondition(int condition);
  void unlockWithCondition(int condition);

  std::string path_;
  std::shared_ptr<media::AssetWriter> writer_;
  std::shared_ptr<media::AssetWriterInput> audio_;
  std::shared_ptr<media::AssetWriterInput> video_;
  bool start_ = false;
  // The condition lock.
  std::mutex stateMutex_;
  std::condition_variable stateCond_;
  bool locked_ = false;
  int condition_ = 0;
};
