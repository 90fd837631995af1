// The recorder hands the broadcast's video over to a stub GoPro camera and back, publishing
// to nginx; needs the GPU chain (Mesa).
#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <string>

#include "platform/media/CaptureDevice.h"
#include "platform/media/SyntheticMicrophone.h"
#include "platform/media/gl/GLContext.h"
#include "streaming/Recorder.h"
#include "streaming/filters/KWLGPUImageRawDataOutput.h"
#include "tests/streaming/GoProStubCamera.h"
#include "tests/streaming/RecorderTestSupport.h"
#include "tests/support/Ffprobe.h"
#include "tests/support/RtmpServer.h"
#include "tests/support/TestEnvironment.h"

namespace {

using std::chrono::seconds;
using kwltest::pumpUntil;

class GoProHandOverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int exitCode = -1;
    kwltest::runCommand("ffmpeg -hide_banner -version", &exitCode);
    if (exitCode != 0) KWL_SKIP_WITHOUT_PEER("ffmpeg is not installed");
  }
  kwltest::TempDataRoot root_;
  gopro_test::StubCamera camera_;
};

// The recorder hands the broadcast's video to the camera and back; the audio stays.
TEST_F(GoProHandOverTest, RecorderHandsVideoToTheCameraAndBack) {
  std::string why;
  if (!media::GLContext::available(&why)) KWL_SKIP_WITHOUT_PEER("EGL/GLES not usable on this machine: " << why);
  if (!kwltest::RtmpServer::available()) KWL_SKIP_WITHOUT_PEER("nginx with the RTMP module is not installed");
  kwltest::RtmpServer server;
  ASSERT_TRUE(server.start()) << server.errorLog();
  media::Microphone::setCurrent(std::make_shared<media::SyntheticMicrophone>(44100, 440.0, media::MicrophonePacing::RealTime));
  media::CaptureDevice::setDevices(media::CaptureDevice::defaultDevices());
  ASSERT_TRUE(camera_.startStream());

  auto listener = std::make_shared<recordertest::Listener>();
  Recorder::Environment environment;
  environment.goProAddress = camera_.address();
  auto preview = std::make_shared<KWLGPUImageRawDataOutput>(media::GPUSize{640, 480}, true);
  auto recorder = Recorder::initFilterWithServer(server.url("gopro"), "", "", preview, nullptr, false, listener, false,
                                                 false, 2, 44100, 500000, 30, 15, true, false, environment);
  ASSERT_NE(recorder, nullptr);
  std::atomic<int> cameraWrites{0}, goProWrites{0}, goProUnsent{0};
  recorder->setVideoWriteObserver([&](const Recorder::VideoWrite& w) {
    (w.fromGoPro ? goProWrites : cameraWrites) += w.sent ? 1 : 0;
    if (w.fromGoPro && !w.sent) ++goProUnsent;
  });
  ASSERT_TRUE(listener->waitFor([&] { return listener->count(2) == 1 && !listener->gopro().empty(); }, seconds(10)));
  EXPECT_EQ(listener->gopro(), (std::vector<int>{0}));
  recorder->start();
  ASSERT_TRUE(pumpUntil([&] { return cameraWrites.load() >= 15; }, seconds(20))) << listener->describe();

  bool called = false;
  recorder->useFrontCamera(true, [&](bool) { called = true; });
  EXPECT_EQ(listener->gopro(), (std::vector<int>{0, 1}));
  EXPECT_TRUE(recorder->goProIsLiving());
  EXPECT_EQ(recorder->gpuChainShape(), 3) << "the camera's pictures go to the preview only";
  // The phone camera's frames stop reaching the stream; the GoPro's go instead.
  const int atSwitch = cameraWrites.load();
  ASSERT_TRUE(pumpUntil([&] { return goProWrites.load() >= 45; }, seconds(20)))
      << goProWrites.load() << " sent, " << goProUnsent.load() << " not sent";
  EXPECT_LE(cameraWrites.load() - atSwitch, 3) << "only frames already on their way";

  recorder->useFrontCamera(true, [&](bool) { called = true; });
  EXPECT_EQ(listener->gopro(), (std::vector<int>{0, 1, 2}));
  EXPECT_FALSE(called) << "a toggle does not call the completion";
  const int back = cameraWrites.load();
  ASSERT_TRUE(pumpUntil([&] { return cameraWrites.load() >= back + 15; }, seconds(20)));
  recorder->stop();
  ASSERT_TRUE(listener->waitFor([&] { return listener->count(6) == 1; }, seconds(10)));
  recorder->endSession();
  recorder.reset();
  media::Microphone::setCurrent(nullptr);
  server.stop();

  const auto recordings = server.recordings();
  ASSERT_EQ(recordings.size(), 1u);
  int exitCode = -1;
  const auto sizes = kwltest::runCommand("ffprobe -v error -select_streams v -show_entries frame=width,height -of csv=p=0 '" +
                                             recordings[0] + "' | sort -u",
                                         &exitCode);
  EXPECT_NE(sizes.find("432,240"), std::string::npos) << "the camera's pictures went out: " << sizes;
  EXPECT_NE(sizes.find("368,654"), std::string::npos) << "and the phone's: " << sizes;
  const auto probe = kwltest::ffprobe(recordings[0], true);
  ASSERT_TRUE(probe.has_value());
  ASSERT_NE(probe->stream("audio"), nullptr);

  // Each source is taken up at a key frame: every picture published decodes, and the
  // first one at each new size is a key frame.
  const auto errors = kwltest::runCommand("ffmpeg -nostdin -v error -xerror -i '" + recordings[0] + "' -f null - 2>&1",
                                          &exitCode);
  EXPECT_EQ(exitCode, 0) << errors;
  EXPECT_EQ(errors, "");
  const auto packets = kwltest::runCommand("ffprobe -v error -select_streams v -count_packets -show_entries "
                                           "stream=nb_read_packets -of csv=p=0 '" + recordings[0] + "'", &exitCode);
  const auto frames = kwltest::runCommand("ffprobe -v error -select_streams v -show_entries frame=width,height,key_frame "
                                          "-of csv=p=0 '" + recordings[0] + "'", &exitCode);
  std::istringstream lines(frames);
  std::string line, size;
  int decoded = 0, sizeChanges = 0;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    ++decoded;
    const auto comma = line.find(',');
    const std::string here = line.substr(comma + 1);
    if (here != size) {
      ++sizeChanges;
      EXPECT_EQ(line.substr(0, comma), "1") << "picture " << decoded << " opens " << here << " without a key frame";
      size = here;
    }
  }
  EXPECT_EQ(std::to_string(decoded), packets.substr(0, packets.find_first_of(",\n"))) << "pictures published that do not decode";
  EXPECT_GE(sizeChanges, 3) << frames;
}

}  // namespace
