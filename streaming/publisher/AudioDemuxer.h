#pragma once
// Opens a media file or URL with FFmpeg and finds its audio stream. Every failure raises
// StreamerException named "DemuxerError". Any thread, one call at a time.
#include <string>

struct AVCodecContext;
struct AVFormatContext;

class AudioDemuxer {
 public:
  // Longest input name accepted, in UTF-8 bytes.
  static constexpr std::size_t kNameSize = 1024;

  // initWithFilename:. Opens the input (reading its stream information, whose failure is
  // ignored) and takes the last audio stream. Throws "Couldn't open file '<name>'." or
  // "No audio stream found.".
  explicit AudioDemuxer(const std::string& filename);
  ~AudioDemuxer();
  AudioDemuxer(const AudioDemuxer&) = delete;
  AudioDemuxer& operator=(const AudioDemuxer&) = delete;

  // The audio stream's codec record.
  AVCodecContext* audioCodecContext() const { return audioCodec_; }
  // The name opened for a file name: "/..." unchanged, anything else behind "file://".
  static std::string inputNameFor(const std::string& filename);

 private:
  AVFormatContext* file_ = nullptr;
  AVCodecContext* audioCodec_ = nullptr;
};
