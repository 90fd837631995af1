// The photo library over picture folders and the crop editor: albums in their order
// (camera roll first, folders by title) without videos, documents or empty folders, the
// newest picture first; a refused library shows the permission tip; pictures come out
// upright for every EXIF orientation, and the crop is the visible part of the photo at
// its own resolution (fixtures made with ImageMagick, which reads their orientation back).
#include <gtest/gtest.h>

#include <tuple>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "photos/KWLPhotoEditView.h"
#include "photos/KWLPhotoLoader.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/FileSystem.h"
#include "platform/services/FakePermissionCenter.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/services/PictureFolders.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/PictureFile.h"
#include "platform/ui/Screen.h"
#include "tests/app/AppUiTestSupport.h"
#include "tests/photos/PhotoFixtures.h"

namespace kwltest {
namespace {

namespace fs = std::filesystem;

void touch(const fs::path& path, int ageSeconds, const std::string& bytes = "x") {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(ageSeconds));
}

class PhotoLibraryTest : public AppUiTest {
 protected:
  std::string folder(const std::string& name) {
    const std::string path = dataRoot().path() + "/" + name;
    fs::create_directories(path);
    return path;
  }
};

TEST_F(PhotoLibraryTest, AlbumsAreTheCameraRollThenFoldersByTitleWithPicturesNewestFirst) {
  const fs::path root = folder("Pictures");
  touch(root / "old.jpg", 300);
  touch(root / "new.PNG", 10);
  touch(root / "mid.webp", 100);
  touch(root / "clip.mp4", 1);
  touch(root / "notes.txt", 1);
  touch(root / "Travel" / "beach.jpeg", 50);
  touch(root / "Travel" / "2024" / "snow.jpg", 20);
  touch(root / "Alpha" / "a.gif", 30);
  touch(root / "Videos" / "film.mov", 5);
  touch(root / ".cache" / "hidden.jpg", 5);
  touch(root / "Locked" / "secret.jpg", 5);
  ::chmod((root / "Locked").c_str(), 0);

  const auto albums = services::PictureFolders({root.string()}).albums("相机胶卷");
  ::chmod((root / "Locked").c_str(), 0700);
  std::vector<std::string> titles;
  for (const auto& a : albums) titles.push_back(a.title);
  // A folder that cannot be read is left out (when the tests run as root it is readable).
  if (::geteuid() == 0) {
    EXPECT_EQ(titles, (std::vector<std::string>{"相机胶卷", "2024", "Alpha", "Locked", "Travel"}));
  } else {
    EXPECT_EQ(titles, (std::vector<std::string>{"相机胶卷", "2024", "Alpha", "Travel"}));
  }
  ASSERT_FALSE(albums.empty());
  ASSERT_EQ(albums[0].assets.size(), 3u);
  EXPECT_TRUE(albums[0].isCameraRoll);
  EXPECT_EQ(fs::path(albums[0].assets[0].path).filename(), "new.PNG");
  EXPECT_EQ(fs::path(albums[0].assets[1].path).filename(), "mid.webp");
  EXPECT_EQ(fs::path(albums[0].assets[2].path).filename(), "old.jpg");

  // An empty library still answers, with no album.
  EXPECT_TRUE(services::PictureFolders({folder("Nothing")}).albums("相机胶卷").empty());
  EXPECT_TRUE(services::PictureFolders({dataRoot().path() + "/missing"}).albums("相机胶卷").empty());
}

TEST_F(PhotoLibraryTest, PicturesTheProgramSavedAreInTheCameraRoll) {
  const fs::path root = folder("Pictures");
  touch(root / "old.jpg", 300);
  const std::string config = dataRoot().path() + "/photos-config.json";
  std::ofstream(config) << R"({"photos": {"folders": [")" + root.string() + R"("]}})";
  useConfiguration(config);
  KWLPhotoLoader::setPictureFolders(std::nullopt);
  const std::string album = folder("Saved");
  services::PhotoLibrary::setShared(std::make_shared<services::PhotoLibrary>(album));
  bool saved = false;
  services::PhotoLibrary::shared()->saveToSavedPhotosAlbum(
      "png", [](const std::string& path) { return foundation::writeFileAtomically(path, "png bytes"); },
      [&](std::optional<foundation::Error> error) { saved = !error; });
  ASSERT_TRUE(pumpUntil([&] { return saved; }));

  const auto folders = KWLPhotoLoader::pictureFolders();
  EXPECT_EQ(folders, (std::vector<std::string>{root.string(), album}));
  const auto albums = services::PictureFolders(folders).albums("相机胶卷");
  ASSERT_FALSE(albums.empty());
  ASSERT_EQ(albums[0].assets.size(), 2u);
  EXPECT_EQ(fs::path(albums[0].assets[0].path).parent_path(), fs::path(album)) << "the saved one, newest first";
  services::PhotoLibrary::resetShared();
}

TEST_F(PhotoLibraryTest, ARefusedLibraryShowsTheTipAndDeliversNoAlbum) {
  auto permissions = std::make_shared<services::FakePermissionCenter>(services::PermissionStatus::Denied);
  services::PermissionCenter::setShared(permissions);
  KWLPhotoLoader::setPictureFolders(std::vector<std::string>{folder("Pictures")});
  auto loader = std::make_shared<KWLPhotoLoader>();
  bool delivered = false;
  loader->loadAlbums([&](const auto&, auto) { delivered = true; });
  auto alert = ui::Application::shared().topAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), "如何启用照片或关闭");
  EXPECT_EQ(alert->message(), "点击【去设置】，找到【照片】开启或关闭即可");
  ui::Application::shared().setOpenableSchemes({"app-settings"});
  alert->tapButtonWithTitle("去设置");
  EXPECT_EQ(ui::Application::shared().openedURLs().back(), "app-settings:");
  foundation::RunLoop::main().runOnce(std::chrono::milliseconds(0));
  EXPECT_FALSE(delivered);

  // Not decided yet: asked; a grant lists the albums.
  permissions->setStatus(services::PermissionKind::Photos, services::PermissionStatus::NotDetermined);
  permissions->setRequestAnswer(services::PermissionStatus::Authorized);
  touch(fs::path(dataRoot().path()) / "Pictures" / "one.jpg", 1);
  std::size_t albums = 0;
  loader->loadAlbums([&](const auto& list, auto error) {
    delivered = !error;
    albums = list.size();
  });
  ASSERT_TRUE(pumpUntil([&] { return delivered; }));
  EXPECT_EQ(albums, 1u);
  KWLPhotoLoader::setPictureFolders(std::nullopt);
  services::PermissionCenter::resetShared();
}

TEST_F(PhotoLibraryTest, BadPictureFilesGiveErrorsNotPictures) {
  const fs::path root = folder("Bad");
  touch(root / "empty.jpg", 1, "");
  touch(root / "text.jpg", 1, "not a picture at all");
  const std::string good = (root / "good.png").string();
  ASSERT_TRUE(phototest::makeQuadrants(good, 40, 20));
  std::ifstream in(good, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  touch(root / "truncated.png", 1, bytes.substr(0, bytes.size() / 2));
  for (const char* name : {"empty.jpg", "text.jpg", "truncated.png", "missing.jpg"}) {
    EXPECT_FALSE(ui::loadPictureFile((root / name).string()).ok()) << name;
  }
  auto picture = ui::loadPictureFile(good, 10);
  ASSERT_TRUE(picture.ok());
  EXPECT_EQ(picture.value()->pixelWidth(), 10);  // reduced to the longer side asked for
  EXPECT_EQ(picture.value()->pixelHeight(), 5);
}

TEST_F(PhotoLibraryTest, AHeifPictureInTheAlbumOpensAndABrokenOneGivesAnError) {
  const fs::path root = folder("Heif");
  const std::string png = (root / "q.png").string();
  ASSERT_TRUE(phototest::makeQuadrants(png, 64, 48));
  const std::string heic = (root / "photo.heic").string();
  ASSERT_TRUE(phototest::run("convert '" + png + "' '" + heic + "'")) << "ImageMagick writes HEIF";
  fs::remove(png);
  const auto albums = services::PictureFolders({root.string()}).albums("相机胶卷");
  ASSERT_EQ(albums.size(), 1u);
  ASSERT_EQ(albums[0].assets.size(), 1u);
  EXPECT_EQ(albums[0].assets[0].path, heic);

  auto picture = ui::loadPictureFile(heic);
  ASSERT_TRUE(picture.ok()) << picture.error().message;
  const auto& image = *picture.value();
  ASSERT_EQ(image.pixelWidth(), 64);
  ASSERT_EQ(image.pixelHeight(), 48);
  EXPECT_TRUE(phototest::near(image.pixelAt(8, 8), phototest::kQuadrants[0], 60));
  EXPECT_TRUE(phototest::near(image.pixelAt(56, 8), phototest::kQuadrants[1], 60));
  EXPECT_TRUE(phototest::near(image.pixelAt(8, 40), phototest::kQuadrants[2], 60));
  EXPECT_TRUE(phototest::near(image.pixelAt(56, 40), phototest::kQuadrants[3], 60));

  std::ifstream in(heic, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  for (std::size_t keep : {bytes.size() / 2, std::size_t(40), std::size_t(12)}) {
    touch(root / "broken.heic", 1, bytes.substr(0, keep));
    EXPECT_FALSE(ui::loadPictureFile((root / "broken.heic").string()).ok()) << keep << " bytes";
  }
}

// The crop editor as the album screen makes it, showing a 400 x 300 picture stored in each
// orientation: at zoom 1 the starting position shows the picture from a quarter of its
// fitted width; at zoom 2 centred, the middle quarter-by-quarter. Either way the crop is
// the visible part at the picture's own resolution, upright.
TEST_F(PhotoLibraryTest, TheCropIsTheVisibleRectangleAtSourceResolutionForEveryOrientation) {
  ui::Screen::main().setSize({375, 667});
  const std::string upright = dataRoot().path() + "/upright.png";
  ASSERT_TRUE(phototest::makeQuadrants(upright, 400, 300));
  struct Case {
    int orientation;
    const char* identify;
    int storedWidth;
  };
  const Case cases[] = {{1, "TopLeft", 400}, {3, "BottomRight", 400}, {6, "RightTop", 300}, {8, "LeftBottom", 300}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.orientation);
    const std::string path = dataRoot().path() + "/o" + std::to_string(c.orientation) + ".jpg";
    ASSERT_TRUE(phototest::makeOrientedJpeg(upright, path, c.orientation));
    EXPECT_EQ(phototest::identifyOrientation(path), c.identify);
    auto picture = ui::loadPictureFile(path);
    ASSERT_TRUE(picture.ok()) << picture.error().describe();
    ASSERT_EQ(picture.value()->pixelWidth(), 400);
    ASSERT_EQ(picture.value()->pixelHeight(), 300);

    auto edit = std::make_shared<KWLPhotoEditView>(ui::Rect(0, 52, 375, 371));
    edit->displayImage(picture.value());
    auto& scroll = edit->imageScrollView();
    // Fitted to the height (landscape), a quarter of the fitted width in.
    EXPECT_NEAR(scroll.fittedSize().height, 371, 1e-9);
    EXPECT_NEAR(scroll.fittedSize().width, 371.0 * 400 / 300, 1e-9);
    EXPECT_NEAR(scroll.contentOffset().x, scroll.fittedSize().width / 4, 1e-9);
    auto crop = edit->capture();
    ASSERT_TRUE(crop);
    // x from 100 (a quarter of the fitted width, in pixels), cut at the picture's edge.
    EXPECT_EQ(crop->pixelWidth(), 300);
    EXPECT_EQ(crop->pixelHeight(), 300);
    EXPECT_TRUE(phototest::near(crop->pixelAt(10, 10), phototest::kQuadrants[0]));     // picture (110, 10)
    EXPECT_TRUE(phototest::near(crop->pixelAt(290, 10), phototest::kQuadrants[1]));    // (390, 10)
    EXPECT_TRUE(phototest::near(crop->pixelAt(10, 290), phototest::kQuadrants[2]));    // (110, 290)
    EXPECT_TRUE(phototest::near(crop->pixelAt(290, 290), phototest::kQuadrants[3]));   // (390, 290)

    scroll.setZoomScale(2);
    EXPECT_EQ(scroll.zoomScale(), 2);
    const ui::Size content = scroll.contentSize();
    scroll.setContentOffset({content.width / 2 - 375 / 2.0, content.height / 2 - 371 / 2.0});
    auto middle = edit->capture();
    ASSERT_TRUE(middle);
    // Half the visible area in each direction: 187.5 x 185.5 points of the fitted picture.
    EXPECT_NEAR(middle->pixelWidth(), 187.5 * 300 / 371, 1.0);
    EXPECT_NEAR(middle->pixelHeight(), 185.5 * 300 / 371, 1.0);
    const int w = middle->pixelWidth(), h = middle->pixelHeight();
    EXPECT_TRUE(phototest::near(middle->pixelAt(5, 5), phototest::kQuadrants[0]));
    EXPECT_TRUE(phototest::near(middle->pixelAt(w - 5, 5), phototest::kQuadrants[1]));
    EXPECT_TRUE(phototest::near(middle->pixelAt(5, h - 5), phototest::kQuadrants[2]));
    EXPECT_TRUE(phototest::near(middle->pixelAt(w - 5, h - 5), phototest::kQuadrants[3]));
  }
}

// Pictures larger than the decoder's 40-megapixel limit open at the size asked for (a JPEG
// decoded reduced, so a 48 MP camera photo costs a few megabytes), a rectangle of one is cut
// at its own resolution, and an animated GIF gives its first frame. The crop editor then
// cuts the crop from the source, not from the reduced copy it shows.
TEST_F(PhotoLibraryTest, LargePicturesOpenReducedAndTheCropComesFromTheSource) {
  ui::Screen::main().setSize({375, 667});
  const std::string big = dataRoot().path() + "/camera48.jpg";
  ASSERT_TRUE(phototest::makeQuadrantJpeg(big, 6000, 8000));
  auto corners = [](const ui::Image& image) {
    const int w = image.pixelWidth(), h = image.pixelHeight();
    return phototest::near(image.pixelAt(w / 4, h / 4), phototest::kQuadrants[0]) &&
           phototest::near(image.pixelAt(w * 3 / 4, h / 4), phototest::kQuadrants[1]) &&
           phototest::near(image.pixelAt(w / 4, h * 3 / 4), phototest::kQuadrants[2]) &&
           phototest::near(image.pixelAt(w * 3 / 4, h * 3 / 4), phototest::kQuadrants[3]);
  };
  struct Case {
    const char* name;
    ui::PictureFit fit;
    int width, height;
  };
  const Case cases[] = {
      {"the crop area's size (shorter side 1500)", {8192, 1500}, 1500, 2000},
      {"a grid cell", {4096, 186}, 186, 248},
      {"no size asked: within the pixel limit", {0, 0}, 5250, 7000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto picture = ui::loadPicture(big, c.fit);
    ASSERT_TRUE(picture.ok()) << picture.error().describe();
    EXPECT_EQ(picture->sourceWidth, 6000);
    EXPECT_EQ(picture->sourceHeight, 8000);
    EXPECT_NEAR(picture->image->pixelWidth(), c.width, 1);
    EXPECT_NEAR(picture->image->pixelHeight(), c.height, 1);
    EXPECT_TRUE(corners(*picture->image));
  }
  // A rectangle across the middle, at full resolution.
  auto middle = ui::loadPictureRegion(big, ui::Rect(2900, 3950, 200, 100));
  ASSERT_TRUE(middle.ok()) << middle.error().describe();
  EXPECT_EQ(middle.value()->pixelWidth(), 200);
  EXPECT_EQ(middle.value()->pixelHeight(), 100);
  EXPECT_TRUE(corners(*middle.value()));
  EXPECT_FALSE(ui::loadPictureRegion(big, ui::Rect(7000, 0, 10, 10)).ok());  // outside

  // A PNG past the limit and a still WebP open reduced and cut the same way.
  const std::string png = dataRoot().path() + "/scan41.png", webp = dataRoot().path() + "/photo.webp";
  ASSERT_TRUE(phototest::makeQuadrantPng(png, 5000, 8200));
  ASSERT_TRUE(phototest::makeQuadrantWebp(webp, 1600, 1200));
  for (const auto& [path, width, height] : {std::tuple{png, 5000, 8200}, std::tuple{webp, 1600, 1200}}) {
    SCOPED_TRACE(path);
    auto picture = ui::loadPicture(path, {8192, 600});
    ASSERT_TRUE(picture.ok()) << picture.error().describe();
    EXPECT_EQ(picture->sourceWidth, width);
    EXPECT_EQ(picture->image->pixelWidth() < picture->image->pixelHeight(), width < height);
    EXPECT_NEAR(std::min(picture->image->pixelWidth(), picture->image->pixelHeight()), 600, 1);
    EXPECT_TRUE(corners(*picture->image));
    auto cut = ui::loadPictureRegion(path, ui::Rect(width / 2 - 100, height / 2 - 50, 200, 100));
    ASSERT_TRUE(cut.ok()) << cut.error().describe();
    EXPECT_EQ(cut.value()->pixelWidth(), 200);
    EXPECT_EQ(cut.value()->pixelHeight(), 100);
    EXPECT_TRUE(corners(*cut.value()));
  }

  // The first frame of an animation, not the last.
  const std::string gif = dataRoot().path() + "/anim.gif";
  ASSERT_TRUE(phototest::run("convert -size 64x48 xc:'#FF0000' xc:'#0000FF' -set delay 10 -loop 0 " + gif));
  auto still = ui::loadPicture(gif, {8192, 1500});
  ASSERT_TRUE(still.ok()) << still.error().describe();
  EXPECT_EQ(still->image->pixelWidth(), 64);
  EXPECT_TRUE(phototest::near(still->image->pixelAt(10, 10), phototest::kQuadrants[0]));

  // The editor shows the picture reduced and cuts the crop from the source: at zoom 1 a
  // 3 : 4 photo gives its full width by (W - 4) / W of it.
  const std::string photo = dataRoot().path() + "/camera12.jpg";
  ASSERT_TRUE(phototest::makeQuadrantJpeg(photo, 3000, 4000));
  auto asset = std::make_shared<KWLPhotoAsset>(services::PictureAsset{photo});
  auto shown = asset->originalPicture();
  ASSERT_TRUE(shown.ok());
  EXPECT_LT(shown->image->pixelWidth(), 3000);
  auto edit = std::make_shared<KWLPhotoEditView>(ui::Rect(0, 52, 375, 371));
  edit->displayImage(shown->image);
  edit->imageScrollView().setCropSource([asset](const ui::Rect& r) { return asset->cropFromSource(r); },
                                        {static_cast<double>(shown->sourceWidth), static_cast<double>(shown->sourceHeight)});
  edit->imageScrollView().setContentOffset({0, 0});
  auto crop = edit->capture();
  ASSERT_TRUE(crop);
  EXPECT_EQ(crop->pixelWidth(), 3000);
  EXPECT_NEAR(crop->pixelHeight(), 2968, 1);
  EXPECT_TRUE(phototest::near(crop->pixelAt(10, 10), phototest::kQuadrants[0]));
  EXPECT_TRUE(phototest::near(crop->pixelAt(2990, 10), phototest::kQuadrants[1]));
  // A photo that cannot be read leaves nothing to hand on.
  edit->clearPhoto();
  EXPECT_FALSE(edit->capture());
  EXPECT_FALSE(edit->bShowLine());
}

TEST_F(PhotoLibraryTest, TheEditorStartsPortraitAQuarterDownAndSquaresWhereTheyWere) {
  auto edit = std::make_shared<KWLPhotoEditView>(ui::Rect(0, 52, 375, 371));
  EXPECT_FALSE(edit->capture());  // nothing shown yet
  std::vector<std::uint8_t> rgba(30 * 40 * 4, 200);
  edit->displayImage(ui::Image::fromRGBA(30, 40, rgba.data()));
  auto& scroll = edit->imageScrollView();
  EXPECT_NEAR(scroll.fittedSize().width, 375, 1e-9);
  EXPECT_NEAR(scroll.contentOffset().y, 500.0 / 4, 1e-9);
  EXPECT_TRUE(edit->bShowLine());
  // A square keeps the offset it had as far as the photo reaches: after the portrait's
  // quarter down it shows (and crops) the photo, not the space below it.
  edit->displayImage(ui::Image::fromRGBA(30, 30, rgba.data()));
  EXPECT_NEAR(scroll.contentOffset().y, 375 - 371, 1e-9);
  auto squareCrop = edit->capture();
  ASSERT_TRUE(squareCrop);
  EXPECT_EQ(squareCrop->pixelWidth(), 30);
  EXPECT_NEAR(squareCrop->pixelHeight(), 30 * 371 / 375.0, 1);
  scroll.setContentOffset({0, 2});
  edit->displayImage(ui::Image::fromRGBA(30, 30, rgba.data()));
  EXPECT_EQ(scroll.contentOffset().y, 2);
  edit->displayImage(nullptr);
  EXPECT_FALSE(edit->bShowLine());
  EXPECT_TRUE(edit->capture());  // the last photo stays
  // Zoom is held between 1 and 2 once a pinch ends.
  scroll.setZoomScale(2);
  EXPECT_EQ(scroll.maximumZoomScale(), 2.0);
  // The grid under a pull 30 points past the left edge.
  edit->resetLineViewFrame({-30, 0});
  EXPECT_EQ(edit->lineView().frame().origin.x, 30);
  EXPECT_EQ(edit->lineView().frame().size.width, 375 - 30);
}

}  // namespace
}  // namespace kwltest
