// The movie writer: files checked with ffprobe, and its life when owners let go.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/foundation/FileSystem.h"
#include "platform/media/AssetWriter.h"
#include "platform/media/PixelBuffer.h"
#include "platform/media/SampleBuffer.h"
#include "platform/media/SyntheticCamera.h"
#include "tests/support/Ffprobe.h"
#include "tests/support/TestEnvironment.h"

namespace {

std::shared_ptr<media::AssetWriter> startedWriter(const std::string& path, int width, int height) {
  auto writer = media::AssetWriter::create(path, "mov");
  if (!writer) return nullptr;
  auto input = media::AssetWriterInput::video({width, height, 400000, 30, ""});
  (*writer)->addInput(input);
  if (!(*writer)->startWriting()) return nullptr;
  (*writer)->startSessionAtSourceTime(0);
  media::SyntheticCamera camera(width, height, 15);
  for (int i = 0; i < 5; ++i) input->appendSampleBuffer(*camera.sampleAt(i));
  input->markAsFinished();
  return *writer;
}

TEST(AssetWriter, LastOwnerMayLetGoInsideTheFinishCompletion) {
  kwltest::TempDataRoot root;
  const std::string path = foundation::joinPath(root.path(), "owner.mov");
  auto writer = startedWriter(path, 160, 120);
  ASSERT_TRUE(writer);
  std::atomic<bool> finished{false};
  auto* raw = writer.get();
  // The completion holds the only reference and drops it on the finishing thread.
  raw->finishWriting([&finished, held = std::move(writer)]() mutable {
    EXPECT_EQ(held->status(), media::AssetWriterStatus::Completed);
    held.reset();
    finished = true;
  });
  ASSERT_TRUE(kwltest::pumpUntil([&] { return finished.load(); }));
  // The file is whole: the finishing thread was joined elsewhere, not aborted.
  const auto probe = kwltest::ffprobe(path, true);
  ASSERT_TRUE(probe.has_value());
  EXPECT_EQ(probe->packets.size(), 5u);
}

}  // namespace
