// The photo library's album folder: saving needs the photo permission, writes a new file
// through the caller's writer, removes what a failed writer left, and answers every save
// once on the main queue.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "platform/foundation/FileSystem.h"
#include "platform/services/FakePermissionCenter.h"
#include "platform/services/PhotoLibrary.h"
#include "tests/support/TestEnvironment.h"

using namespace services;

namespace {

// The album takes no permission object, so the fake reaches it as the shared center. It is
// installed before each test and reset after it, so that a status set in one test cannot carry
// over into the next.
class PhotoLibraryTest : public kwltest::FoundationTest {
 protected:
  void SetUp() override {
    permissions = std::make_shared<FakePermissionCenter>();
    PermissionCenter::setShared(permissions);
  }
  void TearDown() override { PermissionCenter::resetShared(); }
  // Saves with `write`; the completion's answer, after the main queue ran it.
  std::optional<std::optional<foundation::Error>> save(PhotoLibrary& album,
                                                       std::function<foundation::Status(const std::string&)> write) {
    // The outer optional is empty until the completion runs; the inner one is empty when the save
    // succeeded. A refused save therefore gives a set outer and a set inner value.
    std::optional<std::optional<foundation::Error>> answer;
    // Counted apart from `answer`, since a second answer would overwrite the first unnoticed.
    int answers = 0;
    album.saveToSavedPhotosAlbum("png", write, [&](std::optional<foundation::Error> e) {
      answer = e;
      ++answers;
    });
    EXPECT_FALSE(answer) << "answered on the main queue, not inside the call";
    kwltest::drainMainQueue();
    EXPECT_EQ(answers, 1);
    return answer;
  }
  std::shared_ptr<FakePermissionCenter> permissions;
};

TEST_F(PhotoLibraryTest, SavesThroughTheWriterOnlyWithPhotoAccess) {
  PhotoLibrary album(dataRoot().path() + "/Pictures");
  auto writer = [](const std::string& path) { return foundation::writeFileAtomically(path, "picture"); };
  permissions->setStatus(PermissionKind::Photos, PermissionStatus::Denied);
  auto refused = save(album, writer);
  ASSERT_TRUE(refused && *refused);
  EXPECT_TRUE(album.savedPictures().empty());

  permissions->setStatus(PermissionKind::Photos, PermissionStatus::Authorized);
  // Two saves with the same extension show that the second gets a file name of its own instead of
  // replacing the first picture.
  for (int i = 0; i < 2; ++i) {
    auto saved = save(album, writer);
    ASSERT_TRUE(saved);
    EXPECT_FALSE(*saved);
  }
  const auto pictures = album.savedPictures();
  ASSERT_EQ(pictures.size(), 2u);
  EXPECT_NE(pictures[0], pictures[1]);
  EXPECT_EQ(std::filesystem::path(pictures[0]).extension(), ".png");
  EXPECT_EQ(*foundation::readFile(pictures[1]), "picture");
}

TEST_F(PhotoLibraryTest, AFailedWriterLeavesNothingBehind) {
  PhotoLibrary album(dataRoot().path() + "/Pictures");
  // The writer really creates the file before it reports failure. Without that write the album
  // would be empty anyway, and the check below would not show that the library removes the partial
  // file.
  auto failed = save(album, [](const std::string& path) {
    (void)foundation::writeFileAtomically(path, "half");
    return foundation::Status(foundation::Error{"test", 5, "disk full"});
  });
  ASSERT_TRUE(failed && *failed);
  EXPECT_EQ((*failed)->code, 5);
  EXPECT_TRUE(album.savedPictures().empty());
}

}  // namespace
