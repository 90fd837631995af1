// A capture session whose camera is read through libavdevice and whose microphone input
// feeds an audio output, and a device that cannot be opened.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/CaptureAudioDataOutput.h"
#include "platform/media/CaptureDevice.h"
#include "platform/media/CaptureSession.h"
#include "platform/media/Microphone.h"
#include "platform/media/PixelBuffer.h"
#include "platform/media/SampleBuffer.h"
#include "platform/media/SyntheticMicrophone.h"

namespace {

using namespace std::chrono_literals;
using media::CaptureDevice;
using media::CaptureDeviceInput;
using media::CaptureMediaType;
using media::SampleBuffer;

// Runs capture sessions on devices built for the test: a camera read through libavdevice and a
// microphone that runs dry after a fixed number of samples. Each output's samples go from its own
// serial queue to the main queue and into a vector, which the tests read after running the main
// loop. Because the microphone's tone is reproducible, the received audio can be compared sample
// by sample with a second generator. The failure test swaps the process-wide log sink and must
// restore it before its locals go away.
std::shared_ptr<CaptureDevice> cameraReading(media::CaptureSource source) {
  CaptureDevice::Configuration c;
  c.source = std::move(source);
  return std::make_shared<CaptureDevice>(c);
}

// A tone without pacing that runs out after `blocks` blocks of 1024 samples.
class ShortMicrophone final : public media::Microphone {
 public:
  explicit ShortMicrophone(int blocks) : left_(blocks * 1024) {}
  int sampleRate() const override { return tone_.sampleRate(); }
  bool read(std::int16_t* out, std::size_t count) override {
    // A read is all or nothing: a request larger than what is left fails and leaves the tone where
    // it was. With 6 blocks, six reads of 1024 use up the 6144 samples and the seventh returns
    // false.
    if (left_ < static_cast<std::int64_t>(count)) return false;
    left_ -= static_cast<std::int64_t>(count);
    return tone_.read(out, count);
  }

 private:
  media::SyntheticMicrophone tone_{44100, 441.0, media::MicrophonePacing::Unpaced};
  std::int64_t left_;
};

using Samples = std::vector<std::shared_ptr<SampleBuffer>>;

// The samples an output hands on, gathered on the main queue.
template <class Output>
std::shared_ptr<Samples> collect(Output& output, const char* queueName) {
  auto samples = std::make_shared<Samples>();
  // The delegate and each queued hand-over share ownership of the vector, so a sample that arrives
  // after the test has returned still has somewhere to go.
  output.setSampleBufferDelegate(
      [samples](std::shared_ptr<SampleBuffer> s) { foundation::mainQueue().async([samples, s] { samples->push_back(s); }); },
      std::make_shared<foundation::SerialQueue>(queueName));
  return samples;
}

TEST(CaptureSessionSources, ADeviceCameraAndAMicrophoneFeedTheirOutputs) {
  media::CaptureSession session;
  ASSERT_TRUE(session.setSessionPreset(media::CaptureSessionPreset::Preset352x288));
  // The source is 320x240 while the preset is 352x288, so the size check further down shows that
  // frames come out at the preset's size and not the camera's.
  auto camera = CaptureDeviceInput::deviceInputWithDevice(
      cameraReading(media::CaptureSource::avDevice("lavfi", "testsrc2=size=320x240:rate=30")));
  CaptureDevice::Configuration micConfig;
  micConfig.mediaType = CaptureMediaType::Audio;
  micConfig.microphone = std::make_shared<ShortMicrophone>(6);
  auto microphone = CaptureDeviceInput::deviceInputWithDevice(std::make_shared<CaptureDevice>(micConfig));
  auto defaultMicrophone = CaptureDeviceInput::deviceInputWithDevice(CaptureDevice::defaultDeviceWithMediaType(CaptureMediaType::Audio));

  session.addInput(camera);
  ASSERT_TRUE(session.canAddInput(microphone)) << "a microphone beside the camera";
  session.addInput(microphone);
  EXPECT_FALSE(session.canAddInput(defaultMicrophone)) << "one microphone at a time";
  // A second camera is refused just as a second microphone is: the session already has one of
  // each.
  EXPECT_FALSE(session.canAddInput(CaptureDeviceInput::deviceInputWithDevice(CaptureDevice::defaultDevices()[0])));
  EXPECT_EQ(session.inputs().size(), 2u);
  EXPECT_TRUE(session.canSetSessionPreset(media::CaptureSessionPreset::Preset1280x720)) << "the microphone has no presets";

  auto video = std::make_shared<media::CaptureVideoDataOutput>();
  auto audio = std::make_shared<media::CaptureAudioDataOutput>();
  auto frames = collect(*video, "Video Capture Queue");
  auto blocks = collect(*audio, "Audio Capture Queue");
  session.addOutput(video);
  ASSERT_TRUE(session.canAddOutput(audio));
  session.addOutput(audio);
  EXPECT_FALSE(session.canAddOutput(std::make_shared<media::CaptureAudioDataOutput>()));

  session.startRunning();
  // Video has no end here, so at least three frames will do. The microphone stops by itself, so
  // the audio must be exactly its six blocks.
  ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return frames->size() >= 3 && blocks->size() == 6; }, 20s));
  session.stopRunning();

  EXPECT_EQ((*frames)[0]->pixelBuffer->width(), 352);
  EXPECT_EQ((*frames)[0]->pixelBuffer->height(), 288);
  EXPECT_LT((*frames)[0]->presentationTimeUs, (*frames)[1]->presentationTimeUs);
  // A fresh generator with the same settings as the one in the test microphone, read in step with
  // the blocks.
  media::SyntheticMicrophone reference(44100, 441.0, media::MicrophonePacing::Unpaced);
  for (std::size_t i = 0; i < blocks->size(); ++i) {
    const auto& block = *(*blocks)[i];
    ASSERT_EQ(block.kind, SampleBuffer::Kind::Audio);
    EXPECT_EQ(block.channels, 1);
    EXPECT_EQ(block.sampleRate, 44100);
    // Time follows from the number of samples before the block, multiplied before dividing so that
    // rounding does not add up: block 1 is at 23219 and block 5 at 116099, where five times 23219
    // would give 116095.
    EXPECT_EQ(block.presentationTimeUs, static_cast<std::int64_t>(i) * 1024 * 1'000'000 / 44100);
    std::vector<std::int16_t> expected(1024);
    // The tone repeats every 100 samples and a block holds 1024, so block 1 starts 24 samples into
    // a period. A tone restarted for each block, or a lost block, would not match.
    reference.read(expected.data(), expected.size());
    EXPECT_EQ(block.pcm, expected) << "block " << i << " continues the tone";
  }

  // The default microphone is one device that reads the process's microphone.
  auto device = CaptureDevice::defaultDeviceWithMediaType(CaptureMediaType::Audio);
  // Compares pointers: both calls must return the same device object.
  EXPECT_EQ(device, CaptureDevice::defaultDeviceWithMediaType(CaptureMediaType::Audio));
  EXPECT_EQ(device->microphone(), media::Microphone::current());
  EXPECT_EQ(CaptureDevice::devicesWithMediaType(CaptureMediaType::Video), CaptureDevice::devices());
  EXPECT_EQ(CaptureDevice::devices()[0]->microphone(), nullptr);
}

TEST(CaptureSessionSources, ACameraThatCannotBeOpenedDeliversNothingAndLogsOnce) {
  std::vector<std::string> lines;
  std::mutex linesMutex;
  auto previous = foundation::setLogSink([&](foundation::LogLevel, std::string_view component, std::string_view text) {
    // The sink can be called from a capture thread while the main thread counts lines, hence the
    // lock on both sides.
    std::lock_guard lock(linesMutex);
    if (component == "AVDeviceCamera") lines.emplace_back(text);
  });
  auto lineCount = [&] {
    std::lock_guard lock(linesMutex);
    return lines.size();
  };
  media::CaptureSession session;
  session.addInput(CaptureDeviceInput::deviceInputWithDevice(
      cameraReading(media::CaptureSource::avDevice("v4l2", "/dev/video-none"))));
  auto video = std::make_shared<media::CaptureVideoDataOutput>();
  auto frames = collect(*video, "Video Capture Queue");
  session.addOutput(video);
  session.startRunning();
  // Not an ASSERT, since returning here would skip stopping the session and restoring the sink.
  EXPECT_TRUE(foundation::RunLoop::main().runUntil([&] { return lineCount() > 0; }, 10s));
  // A camera that fails to open does not end the session; it runs until it is stopped.
  EXPECT_TRUE(session.isRunning());
  session.stopRunning();
  // The condition is never true, so this ends by its zero timeout. It gives samples already queued
  // for the main thread a chance to land before the list is checked for being empty.
  foundation::RunLoop::main().runUntil([] { return false; }, 0ms);
  // The installed sink refers to the local lines and mutex, so it has to go before they do, and
  // before the ASSERT below, which may leave the test early.
  foundation::setLogSink(previous);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("/dev/video-none: cannot open"), std::string::npos) << lines[0];
  EXPECT_TRUE(frames->empty());
}

}  // namespace
