// The raw-stream file writer and the movie writer, their files checked with ffprobe.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "platform/foundation/DataRoot.h"
#include "platform/foundation/FileSystem.h"
#include "platform/media/PixelBuffer.h"
#include "platform/media/SampleBuffer.h"
#include "platform/media/SyntheticCamera.h"
#include "streaming/KWLAssetWriter.h"
#include "streaming/KWLFileWriter.h"
#include "tests/support/Ffprobe.h"
#include "tests/support/TestEnvironment.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A path that cannot be opened gives the same empty vector as an empty file, so an emptiness check
// alone does not prove that the file exists.
Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), {});
}

std::string documents(const std::string& name) {
  return foundation::joinPath(foundation::DataRoot::shared().documents(), name);
}

TEST(FileWriter, ReplacesTheFileAndAppendsEveryWriteWhereverTheHandleWasMoved) {
  kwltest::TempDataRoot root;
  ASSERT_TRUE(foundation::DataRoot::shared().ensure());
  std::ofstream(documents("stream.264")) << "old contents";
  KWLFileWriter writer;
  writer.createFile("stream.264");
  ASSERT_GE(writer.fileHandle(), 0);
  EXPECT_EQ(writer.filePath(), documents("stream.264"));
  EXPECT_TRUE(readFile(writer.filePath()).empty()) << "an existing file is replaced";

  const Bytes first = {0, 0, 0, 1, 0x67}, second = {0, 0, 0, 1, 0x68};
  writer.writeFile(first.data(), static_cast<std::int32_t>(first.size()));
  // The next write must still land at offset 5, after the first five bytes. Were it to follow the
  // moved position, it would overwrite bytes 1 to 5 and the ten-byte comparison at the end would
  // fail.
  ASSERT_EQ(lseek(writer.fileHandle(), 1, SEEK_SET), 1);  // someone moved the position
  writer.writeDataToFile(second);
  // A negative length must add nothing. The comparison after closeFile() covers this too, since
  // any extra byte would change it.
  writer.writeFile(first.data(), -1);  // refused
  writer.closeFile();
  EXPECT_EQ(writer.fileHandle(), -1);
  EXPECT_EQ(readFile(documents("stream.264")), (Bytes{0, 0, 0, 1, 0x67, 0, 0, 0, 1, 0x68}));
}

// A 640 x 480 picture: red left and blue right of a green middle 270 pixels wide, the
// part a 9:16 frame keeps when it fills itself from 4:3.
std::shared_ptr<media::SampleBuffer> bandedFrame(std::int64_t index) {
  auto picture = std::make_shared<media::PixelBuffer>(640, 480);
  for (int y = 0; y < 480; ++y) {
    // Rows are stepped by bytesPerRow(), not by 640 * 4, because a row may carry padding after its
    // last pixel.
    std::uint8_t* row = picture->baseAddress() + std::ptrdiff_t{y} * picture->bytesPerRow();
    for (int x = 0; x < 640; ++x) {
      // The green columns are 185 to 454: 480 * 9 / 16 = 270 of them, with (640 - 270) / 2 = 185
      // on either side.
      const bool left = x < 185, right = x >= 455;
      row[x * 4 + 0] = right ? 255 : 0;          // B
      row[x * 4 + 1] = left || right ? 0 : 255;  // G
      row[x * 4 + 2] = left ? 255 : 0;           // R
      row[x * 4 + 3] = 255;
    }
  }
  // The time is in microseconds at 15 frames a second. Multiplying before the integer division
  // keeps the rounding loss under one microsecond and stops it adding up: index 11 gives 733333.
  return media::SampleBuffer::video(picture, index * 1'000'000 / 15);
}

TEST(MovieWriter, WritesAQuickTimeMovieFilledTo360By640AndStartingAgainReplacesIt) {
  kwltest::TempDataRoot root;
  ASSERT_TRUE(foundation::DataRoot::shared().ensure());
  KWLAssetWriter writer;
  media::SyntheticCamera camera(320, 240, 15);
  writer.startVideoWriter();
  // Five frames here against twelve in the second recording: the packet count checked below would
  // differ if the first movie survived or were appended to.
  for (int i = 0; i < 5; ++i) writer.writeSampleBuffer(*camera.sampleAt(i));
  writer.stopVideoWriter();
  writer.writeSampleBuffer(*camera.sampleAt(5));  // after the stop: dropped

  // Again: the new movie replaces the first one.
  writer.startVideoWriter();
  for (int i = 0; i < 12; ++i) writer.writeSampleBuffer(*bandedFrame(i));
  writer.stopVideoWriter();

  const std::string path = documents("video.mp4");
  const Bytes file = readFile(path);
  // The next check reads bytes 4 to 11, so a shorter file has to end the test here.
  ASSERT_GE(file.size(), 12u);
  // The first four bytes hold the size of the leading box, so its type "ftyp" and the brand "qt  "
  // with its two spaces start at offset 4.
  EXPECT_EQ(std::string(file.begin() + 4, file.begin() + 12), "ftypqt  ") << "a QuickTime movie";
  const auto probe = kwltest::ffprobe(path, true);
  ASSERT_TRUE(probe.has_value());
  const auto* video = probe->stream("video");
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->codecName, "h264");
  EXPECT_EQ(video->width, 360);
  EXPECT_EQ(video->height, 640);
  EXPECT_EQ(probe->packets.size(), 12u);
  EXPECT_NEAR(probe->packets.front().pts, 0.0, 1e-6) << "the session starts at zero";
  // Twelve frames have the indices 0 to 11, so the last one belongs at 11 / 15 = 0.733 s. The 1 ms
  // tolerance allows for rounding to the movie's time scale.
  EXPECT_NEAR(probe->packets.back().pts, 11.0 / 15, 1e-3) << "samples keep their presentation times";

  // Filled, not stretched: the frame holds only the green middle, edge to edge.
  int code = 0;
  const std::string rgb = kwltest::runCommand(
      "ffmpeg -nostdin -v error -i '" + path + "' -frames:v 1 -f rawvideo -pix_fmt rgb24 -", &code);
  ASSERT_EQ(code, 0);
  // One rgb24 frame is 360 * 640 * 3 = 691200 bytes. The exact size also keeps the pixel offsets
  // computed below inside the string.
  ASSERT_EQ(rgb.size(), 360u * 640 * 3);
  // The points are the centre and places two pixels in from the edges. Squeezing the full width
  // into 360 columns would leave about 104 red ones on the left, and bars above and below would
  // show at y = 2 and 637. The wide colour limits allow for lossy coding and the conversion to and
  // from YUV.
  for (int x : {2, 180, 357}) {
    for (int y : {2, 320, 637}) {
      const auto* p = reinterpret_cast<const std::uint8_t*>(rgb.data()) + (static_cast<std::size_t>(y) * 360 + static_cast<std::size_t>(x)) * 3;
      EXPECT_LT(p[0], 60) << x << "," << y << " red";
      EXPECT_GT(p[1], 190) << x << "," << y << " green";
      EXPECT_LT(p[2], 60) << x << "," << y << " blue";
    }
  }
}

}  // namespace
