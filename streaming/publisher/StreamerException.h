#pragma once
// The exception the FFmpeg streamer and the audio demuxer raise: a name ("DemuxerError",
// "write header error") and a reason (what()). Callers catch it; it never crosses a
// thread. Any thread.
#include <stdexcept>
#include <string>

class StreamerException : public std::runtime_error {
 public:
  StreamerException(std::string name, const std::string& reason) : std::runtime_error(reason), name_(std::move(name)) {}
  const std::string& name() const { return name_; }
  std::string reason() const { return what(); }

 private:
  std::string name_;
};
