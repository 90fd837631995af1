#include "streaming/publisher/AudioDemuxer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "streaming/publisher/StreamerException.h"

std::string AudioDemuxer::inputNameFor(const std::string& filename) {
  if (!filename.empty() && filename[0] == '/') return filename;
  return "file://" + filename;
}

AudioDemuxer::AudioDemuxer(const std::string& filename) {
  const std::string name = inputNameFor(filename);
  if (name.size() >= kNameSize || avformat_open_input(&file_, name.c_str(), nullptr, nullptr) < 0) {
    throw StreamerException("DemuxerError", "Couldn't open file '" + name + "'.");
  }
  avformat_find_stream_info(file_, nullptr);  // a file without it still names its streams
  const AVStream* audio = nullptr;
  for (unsigned i = 0; i < file_->nb_streams; ++i) {
    if (file_->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) audio = file_->streams[i];
  }
  // FFmpeg 5 streams carry codec parameters, not a codec context (stream->codec is gone):
  // the record handed out is a context made from them.
  if (audio) {
    audioCodec_ = avcodec_alloc_context3(nullptr);
    if (audioCodec_ && avcodec_parameters_to_context(audioCodec_, audio->codecpar) < 0) {
      avcodec_free_context(&audioCodec_);
    }
  }
  if (!audioCodec_) {
    avformat_close_input(&file_);
    throw StreamerException("DemuxerError", "No audio stream found.");
  }
}

AudioDemuxer::~AudioDemuxer() {
  avcodec_free_context(&audioCodec_);
  avformat_close_input(&file_);
}
