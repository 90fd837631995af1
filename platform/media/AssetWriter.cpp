/*
 * Encodes video pictures to H.264 and PCM audio to AAC and interleaves both into one mov or mp4
 * file. Inputs are added first; startWriting then creates their encoders, startSessionAtSourceTime
 * writes the header and fixes time zero, and appended samples are encoded on the caller's thread.
 * finishWriting drains the encoders and closes the file on a thread of its own. The writer's mutex
 * guards the status, the muxer and the encoders, so inputs of one writer take turns, while
 * finisherMutex_ guards just the finishing thread's handle.
 */
#include "platform/media/AssetWriter.h"

#include <cctype>

extern "C" {
#include <libavutil/display.h>
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/media/PixelBuffer.h"
#include "platform/media/SampleBuffer.h"

namespace media {

// The encoder and stream of one input; every member is guarded by the writer's mutex.
class AssetWriterInputState {
 public:
  // The stream is not freed here because it belongs to the writer's format context.
  ~AssetWriterInputState() {
    avcodec_free_context(&codec);
    av_frame_free(&frame);
    av_packet_free(&packet);
    sws_freeContext(sws);
  }

  // Writer mutex held.
  bool open(AssetWriter& w, AssetWriterInput& input) {
    writer = &w;
    const bool video = input.mediaType() == MediaType::Video;
    // Video needs an FFmpeg build that includes libx264; without it open fails and so does
    // startWriting.
    const AVCodec* c = video ? avcodec_find_encoder_by_name("libx264") : avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!c) return false;
    codec = avcodec_alloc_context3(c);
    frame = av_frame_alloc();
    packet = av_packet_alloc();
    if (!codec || !frame || !packet) return false;
    if (video) {
      const auto& v = input.video_;
      scalingMode = v.scalingMode;
      // YUV 4:2:0 stores colour at half width and half height, so odd sizes are refused.
      if (v.width <= 0 || v.height <= 0 || v.width % 2 || v.height % 2) return false;
      codec->width = v.width;
      codec->height = v.height;
      codec->pix_fmt = AV_PIX_FMT_YUV420P;
      // Sample times are in microseconds, so they can serve as timestamps without conversion.
      codec->time_base = AVRational{1, 1'000'000};
      // The expected frame rate: without it x264 takes the microsecond time base for a
      // million frames a second and spends the bit rate's share of a millionth on each.
      codec->framerate = AVRational{30, 1};
      codec->bit_rate = v.averageBitRate;
      codec->gop_size = v.maxKeyFrameInterval > 0 ? v.maxKeyFrameInterval : 60;
      // Without B-frames, packets leave the encoder in display order.
      codec->max_b_frames = 0;
      av_opt_set(codec->priv_data, "preset", "veryfast", 0);
      av_opt_set(codec->priv_data, "profile", v.profileLevel.find("Baseline") != std::string::npos ? "baseline"
                                              : v.profileLevel.find("High") != std::string::npos   ? "high"
                                                                                                   : "main", 0);
      // "..._4_1" names the level; the other forms leave it to the encoder.
      if (const auto at = v.profileLevel.rfind('_'); at != std::string::npos && at >= 2 &&
                                                     v.profileLevel[at - 2] == '_' && std::isdigit(static_cast<unsigned char>(v.profileLevel[at - 1])) &&
                                                     at + 1 < v.profileLevel.size() && std::isdigit(static_cast<unsigned char>(v.profileLevel[at + 1]))) {
        // For a name ending in High_4_1, the last underscore has 4 before it and 1 after it,
        // giving 41, the form in which FFmpeg expresses level 4.1.
        codec->level = (v.profileLevel[at - 1] - '0') * 10 + (v.profileLevel[at + 1] - '0');
      }
    } else {
      const auto& a = input.audio_;
      codec->sample_rate = static_cast<int>(a.sampleRate);
      codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
      av_channel_layout_default(&codec->ch_layout, std::clamp(a.channels, 1, 2));
      codec->bit_rate = a.bitRate;
      // One tick is one sample, so audio timestamps are plain sample counts.
      codec->time_base = AVRational{1, codec->sample_rate};
    }
    // Such containers keep the codec's setup data in the file header. The flag has to be set
    // before avcodec_open2, which produces that data, and the parameters are copied to the stream
    // afterwards for the same reason.
    if (w.format_->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(codec, c, nullptr) < 0) return false;
    stream = avformat_new_stream(w.format_, nullptr);
    if (!stream || avcodec_parameters_from_context(stream->codecpar, codec) < 0) return false;
    // This is a request: the muxer may choose another time base when the header is written, which
    // is why drain rescales each packet.
    stream->time_base = codec->time_base;
    if (video && input.video_.rotationDegrees % 360 != 0) {
      // Rotation is stored as a display matrix for players to apply; the encoded pixels are not
      // turned.
      auto* matrix = reinterpret_cast<std::int32_t*>(
          av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(std::int32_t)));
      if (matrix) av_display_rotation_set(matrix, input.video_.rotationDegrees);
    }
    // One frame is reused for all samples of this input. Its format and dimensions must be set
    // before av_frame_get_buffer can size the memory.
    if (!video) {
      frame->format = AV_SAMPLE_FMT_FLTP;
      frame->nb_samples = codec->frame_size;
      frame->sample_rate = codec->sample_rate;
      av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout);
    } else {
      frame->format = AV_PIX_FMT_YUV420P;
      frame->width = codec->width;
      frame->height = codec->height;
    }
    return av_frame_get_buffer(frame, 0) >= 0;
  }

  // Writer mutex held.
  bool drain() {
    int err;
    while ((err = avcodec_receive_packet(codec, packet)) == 0) {
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      // The muxer takes over the packet's data and leaves the packet blank, so no unref is needed
      // before the next receive.
      if (av_interleaved_write_frame(writer->format_, packet) < 0) return false;
    }
    // EAGAIN means the encoder wants more input and EOF that it is fully flushed; both are normal
    // ends of the loop.
    return err == AVERROR(EAGAIN) || err == AVERROR_EOF;
  }

  bool appendVideo(const SampleBuffer& s) {
    // The encoder may still hold the buffers of the previous picture. av_frame_make_writable then
    // gives the frame its own copy, so drawing cannot change a picture still in use.
    if (!s.pixelBuffer || !s.pixelBuffer->baseAddress() || av_frame_make_writable(frame) < 0) return false;
    const PixelBuffer& p = *s.pixelBuffer;
    // The part of the picture that is scaled, and where it goes in the frame.
    int srcX = 0, srcY = 0, srcW = p.width(), srcH = p.height();
    int dstX = 0, dstY = 0, dstW = codec->width, dstH = codec->height;
    const auto mode = scalingMode;
    if (mode == VideoScalingMode::ResizeAspectFill || mode == VideoScalingMode::ResizeAspect) {
      // Compare p.w / p.h with out.w / out.h without division.
      const std::int64_t wide = std::int64_t{p.width()} * codec->height, tall = std::int64_t{p.height()} * codec->width;
      if (mode == VideoScalingMode::ResizeAspectFill) {
        // Crops the side that is too long. A 1920x1080 picture for a 720x1280 output has wide
        // 2,457,600 and tall 777,600, so srcW is 1080 * 720 / 1280 = 607 and srcX is 656.
        if (wide > tall) srcW = static_cast<int>(std::int64_t{p.height()} * codec->width / codec->height);
        if (wide < tall) srcH = static_cast<int>(std::int64_t{p.width()} * codec->height / codec->width);
        srcX = (p.width() - srcW) / 2;
        srcY = (p.height() - srcH) / 2;
      } else {
        // Shrinks the target so that the whole picture fits. The same 1920x1080 picture gives dstH
        // 405, made even as 404, and dstY 438. Sizes and offsets are kept even so that they halve
        // exactly in the chroma planes.
        if (wide > tall) dstH = static_cast<int>(std::int64_t{codec->width} * p.height() / p.width()) & ~1;
        if (wide < tall) dstW = static_cast<int>(std::int64_t{codec->height} * p.width() / p.height()) & ~1;
        dstX = (codec->width - dstW) / 2 & ~1;
        dstY = (codec->height - dstH) / 2 & ~1;
        // Black bars: luma 16, chroma 128.
        for (int plane = 0; plane < 3; ++plane) {
          const int rows = plane ? codec->height / 2 : codec->height;
          for (int y = 0; y < rows; ++y) {
            std::memset(frame->data[plane] + std::ptrdiff_t{y} * frame->linesize[plane], plane ? 128 : 16,
                        static_cast<std::size_t>(plane ? codec->width / 2 : codec->width));
          }
        }
      }
      // Integer division can bring the side of a very thin picture down to zero, which the scaler
      // cannot take.
      srcW = std::max(srcW, 1);
      srcH = std::max(srcH, 1);
      dstW = std::max(dstW, 2);
      dstH = std::max(dstH, 2);
    }
    // The scaler is kept while the sizes stay the same. In modes other than the two above, the
    // whole picture is stretched over the whole frame.
    sws = sws_getCachedContext(sws, srcW, srcH, AV_PIX_FMT_BGRA, dstW, dstH, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr,
                               nullptr, nullptr);
    // Starts at the crop's top left pixel, at 4 bytes per BGRA pixel: srcX 656 skips 2,624 bytes
    // of the row.
    const std::uint8_t* src[1] = {p.baseAddress() + std::ptrdiff_t{srcY} * p.bytesPerRow() + std::ptrdiff_t{srcX} * 4};
    const int stride[1] = {p.bytesPerRow()};
    std::uint8_t* dst[3] = {frame->data[0] + std::ptrdiff_t{dstY} * frame->linesize[0] + dstX,
                            frame->data[1] + std::ptrdiff_t{dstY / 2} * frame->linesize[1] + dstX / 2,
                            frame->data[2] + std::ptrdiff_t{dstY / 2} * frame->linesize[2] + dstX / 2};
    if (!sws || sws_scale(sws, src, stride, 0, srcH, dst, frame->linesize) <= 0) return false;
    std::int64_t pts = s.presentationTimeUs - writer->sessionStartUs_;
    // The encoder needs rising timestamps. With the session starting at 5,000,000, a first picture
    // at 4,990,000 gives -10,000 and is moved to 0, because lastPts begins at -1.
    if (pts <= lastPts) pts = lastPts + 1;
    lastPts = pts;
    frame->pts = pts;
    return avcodec_send_frame(codec, frame) >= 0 && drain();
  }

  bool appendAudio(const SampleBuffer& s) {
    // There is no resampling, so the sample's rate must equal the encoder's.
    if (s.channels <= 0 || s.sampleRate != codec->sample_rate) return false;
    if (!audioStarted) {
      audioStarted = true;
      // The first buffer's time places the audio and later ones follow by sample count; their own
      // times are not read. Half a second after the session start at 48,000 Hz gives 24,000, and a
      // start before the session becomes 0.
      nextAudioPts = std::max<std::int64_t>(0, (s.presentationTimeUs - writer->sessionStartUs_) * codec->sample_rate / 1'000'000);
    }
    const int channels = codec->ch_layout.nb_channels;
    // Steps through whole interleaved groups and leaves out an incomplete one at the end.
    for (std::size_t i = 0; i + static_cast<std::size_t>(s.channels) <= s.pcm.size(); i += static_cast<std::size_t>(s.channels)) {
      for (int c = 0; c < channels; ++c) {
        // The min repeats a mono source in both output channels, while a stereo source going to
        // mono keeps its first channel. Division by 32768 maps -32768 to -1.0 and 16384 to 0.5.
        pending.push_back(static_cast<float>(s.pcm[i + static_cast<std::size_t>(std::min(c, s.channels - 1))]) / 32768.0f);
      }
    }
    return sendAudio(false);
  }

  bool sendAudio(bool flush) {
    const int channels = codec->ch_layout.nb_channels;
    const std::size_t perFrame = static_cast<std::size_t>(codec->frame_size) * channels;
    // The encoder takes frames of a fixed size, so a remainder waits in pending for the next
    // buffer. With flush set, that remainder goes out as a shorter last frame.
    while (pending.size() >= perFrame || (flush && !pending.empty())) {
      const std::size_t take = std::min(perFrame, pending.size());
      if (av_frame_make_writable(frame) < 0) return false;
      frame->nb_samples = static_cast<int>(take / channels);
      for (std::size_t i = 0; i < take; ++i) {
        // Splits interleaved samples into one plane per channel: with two channels, index 5 goes
        // to channel 1, sample 2.
        reinterpret_cast<float*>(frame->data[i % channels])[i / channels] = pending[i];
      }
      pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(take));
      frame->pts = nextAudioPts;
      nextAudioPts += frame->nb_samples;
      if (avcodec_send_frame(codec, frame) < 0 || !drain()) return false;
    }
    return true;
  }

  // Writer mutex held.
  bool finish() {
    if (finished) return true;
    finished = true;
    // Left-over audio has to go in before the null frame below, which tells the encoder that no
    // more input follows and makes it release what it still holds.
    if (codec->codec_type == AVMEDIA_TYPE_AUDIO && !sendAudio(true)) return false;
    return avcodec_send_frame(codec, nullptr) >= 0 && drain();
  }

  // Not owned; set by open and used to reach the muxer and the session start.
  AssetWriter* writer = nullptr;
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* sws = nullptr;
  VideoScalingMode scalingMode = VideoScalingMode::Resize;
  // Interleaved float samples, already in the encoder's channel count, waiting to fill a frame.
  std::vector<float> pending;
  std::int64_t lastPts = -1;
  std::int64_t nextAudioPts = 0;
  bool audioStarted = false;
  // Set by the caller to refuse further samples; finished, below, records that the encoder has
  // been flushed.
  bool markedFinished = false;
  bool finished = false;
};

AssetWriterInput::AssetWriterInput(MediaType type) : type_(type) {}
// Defined after AssetWriterInputState because deleting state_ needs the complete type.
AssetWriterInput::~AssetWriterInput() = default;

std::shared_ptr<AssetWriterInput> AssetWriterInput::video(VideoOutputSettings settings) {
  auto in = std::shared_ptr<AssetWriterInput>(new AssetWriterInput(MediaType::Video));
  in->video_ = std::move(settings);
  return in;
}

std::shared_ptr<AssetWriterInput> AssetWriterInput::audio(AudioOutputSettings settings) {
  auto in = std::shared_ptr<AssetWriterInput>(new AssetWriterInput(MediaType::Audio));
  in->audio_ = settings;
  return in;
}

bool AssetWriterInput::isReadyForMoreMediaData() const {
  // The state is created by startWriting, so an input is not ready before that.
  if (!state_ || !state_->writer) return false;
  std::lock_guard lock(state_->writer->mutex_);
  return state_->writer->status_ == AssetWriterStatus::Writing && !state_->markedFinished;
}

bool AssetWriterInput::appendSampleBuffer(const SampleBuffer& sample) {
  if (!state_ || !state_->writer) return false;
  AssetWriter& w = *state_->writer;
  std::lock_guard lock(w.mutex_);
  // Samples are refused until the session has started, because packets cannot be written before
  // the file header. A sample whose kind differs from the input's type also returns false, and a
  // failed append leaves the writer's status as it was.
  if (w.status_ != AssetWriterStatus::Writing || !w.sessionStarted_ || state_->markedFinished || !sample.dataReady) return false;
  bool ok = false;
  if (type_ == MediaType::Video && sample.kind == SampleBuffer::Kind::Video) ok = state_->appendVideo(sample);
  if (type_ == MediaType::Audio && sample.kind == SampleBuffer::Kind::Audio) ok = state_->appendAudio(sample);
  return ok;
}

void AssetWriterInput::markAsFinished() {
  if (!state_ || !state_->writer) return;
  std::lock_guard lock(state_->writer->mutex_);
  // Only stops further appends; the encoder is flushed later, in finishNow.
  state_->markedFinished = true;
}

AssetWriter::AssetWriter(std::string path, std::string fileType) : path_(std::move(path)), fileType_(std::move(fileType)) {}

foundation::Result<std::shared_ptr<AssetWriter>> AssetWriter::create(const std::string& path, const std::string& fileType) {
  if (path.empty() || (fileType != "mov" && fileType != "mp4")) {
    return foundation::Error{"media.assetwriter", 1, "unsupported output"};
  }
  return std::shared_ptr<AssetWriter>(new AssetWriter(path, fileType));
}

AssetWriter::~AssetWriter() {
  std::thread finisher;
  {
    std::lock_guard lock(finisherMutex_);
    finisher = std::move(finisher_);
  }
  // Joining comes before mutex_ is taken, because the finishing thread needs that mutex to
  // complete.
  if (finisher.joinable()) {
    if (finisher.get_id() == std::this_thread::get_id()) {
      // The last owner let go inside the finish completion: the finishing thread cannot
      // join itself. What it has left to do touches nothing of this writer, so another
      // thread joins it.
      auto thread = std::make_shared<std::thread>(std::move(finisher));
      foundation::globalQueue().async([thread] { thread->join(); });
    } else {
      finisher.join();
    }
  }
  std::lock_guard lock(mutex_);
  inputs_.clear();
  if (format_) {
    // Closes the file of a writer that was never finished. After finishNow, pb is already null.
    if (format_->pb) avio_closep(&format_->pb);
    avformat_free_context(format_);
  }
}

bool AssetWriter::canAddInput(const AssetWriterInput& input) const {
  std::lock_guard lock(mutex_);
  return status_ == AssetWriterStatus::Unknown && !input.state_ && input.mediaType() != MediaType::Unknown;
}

void AssetWriter::addInput(std::shared_ptr<AssetWriterInput> input) {
  // canAddInput locks mutex_ itself, so it is called before the lock here. An input that cannot be
  // added is ignored without an error.
  if (!input || !canAddInput(*input)) return;
  std::lock_guard lock(mutex_);
  inputs_.push_back(std::move(input));
}

bool AssetWriter::startWriting() {
  std::lock_guard lock(mutex_);
  if (status_ != AssetWriterStatus::Unknown) return false;
  auto failWith = [&](std::string text) {
    status_ = AssetWriterStatus::Failed;
    error_ = std::move(text);
    foundation::logError("AssetWriter", error_);
    return false;
  };
  // The muxer comes first because open() creates a stream in it for each input. The output file is
  // opened last, so an encoder that cannot be set up leaves an existing file untouched.
  if (avformat_alloc_output_context2(&format_, nullptr, fileType_.c_str(), path_.c_str()) < 0 || !format_) {
    return failWith("cannot create the " + fileType_ + " muxer");
  }
  for (auto& in : inputs_) {
    in->state_ = std::make_unique<AssetWriterInputState>();
    if (!in->state_->open(*this, *in)) return failWith("cannot set up an input encoder");
  }
  if (avio_open(&format_->pb, path_.c_str(), AVIO_FLAG_WRITE) < 0) return failWith("cannot open the output file");
  status_ = AssetWriterStatus::Writing;
  return true;
}

void AssetWriter::startSessionAtSourceTime(std::int64_t timeUs) {
  std::lock_guard lock(mutex_);
  // The first successful call fixes the session's start; later ones are ignored.
  if (status_ != AssetWriterStatus::Writing || sessionStarted_) return;
  AVDictionary* opts = nullptr;
  // Makes the muxer move the index to the front when it finishes, so playback can begin before the
  // whole file has arrived.
  if (optimizeForNetwork_) av_dict_set(&opts, "movflags", "+faststart", 0);
  const int err = avformat_write_header(format_, &opts);
  av_dict_free(&opts);
  if (err < 0) {
    status_ = AssetWriterStatus::Failed;
    error_ = "cannot write the file header";
    return;
  }
  headerWritten_ = true;
  sessionStarted_ = true;
  sessionStartUs_ = timeUs;
}

void AssetWriter::finishNow() {
  std::lock_guard lock(mutex_);
  if (status_ != AssetWriterStatus::Writing) return;
  bool ok = true;
  // finish() stands before ok in the chain, so the remaining inputs are still flushed after one
  // has failed.
  for (auto& in : inputs_) ok = in->state_ && in->state_->finish() && ok;
  if (headerWritten_ && av_write_trailer(format_) < 0) ok = false;
  if (format_->pb) avio_closep(&format_->pb);
  // A writer whose session never started has no header and ends as Failed.
  status_ = ok && headerWritten_ ? AssetWriterStatus::Completed : AssetWriterStatus::Failed;
  if (!ok || !headerWritten_) error_ = "the file could not be finished";
}

void AssetWriter::finishWriting(std::function<void()> completion) {
  std::thread previous;
  {
    std::lock_guard lock(finisherMutex_);
    previous = std::move(finisher_);
  }
  // Assigning to a std::thread that is still joinable would terminate the program, so an earlier
  // finish is waited for first.
  if (previous.joinable()) previous.join();  // (not under the lock: it takes it as it starts)
  std::lock_guard lock(finisherMutex_);
  finisher_ = std::thread([this, completion = std::move(completion)] {
    // Starts once finisher_ holds this thread, so a destructor run from here finds it.
    { std::lock_guard started(finisherMutex_); }
    finishNow();
    // Runs on the finishing thread after mutex_ has been released, so it may call status(). It
    // also runs after a failure, so the caller has to check the status to learn the outcome.
    if (completion) completion();
  });
}

AssetWriterStatus AssetWriter::status() const {
  std::lock_guard lock(mutex_);
  return status_;
}

std::string AssetWriter::errorText() const {
  std::lock_guard lock(mutex_);
  return error_;
}

}  // namespace media
