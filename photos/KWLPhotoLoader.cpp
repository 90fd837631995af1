/*
 * Reads the user's picture folders as albums and photos, and makes the pictures that the picker
 * shows and crops. A listing starts in loadAlbums, which settles the permission first; listAlbums
 * then scans the folders on a worker queue and builds the album models back on the main queue.
 * Each model's assets become KWLPhotoAsset objects, which decode thumbnails, editor pictures and
 * crops from the file at their path. Thumbnails pass through one process-wide cache guarded by a
 * mutex, while the album array and the folder override have no lock and rely on the main queue.
 */
#include "photos/KWLPhotoLoader.h"

#include <algorithm>
#include <cmath>

#include "app/core/KWLConfigurationFile.h"
#include "app/core/KWLUtility.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Json.h"
#include "platform/services/PermissionCenter.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/PictureFile.h"
#include "platform/ui/Screen.h"

namespace {

constexpr const char* kLog = "photos.loader";

// Allocated once and never deleted, so thumbnail work still running while the process exits does
// not meet a destroyed queue. Being serial, it decodes one thumbnail at a time.
foundation::SerialQueue& thumbnailQueue() {
  static auto* queue = new foundation::SerialQueue("com.qtx.qtx.photothumbnails");
  return *queue;
}

// No value means the configuration decides; a list that is set but empty means no folders at all.
std::optional<std::vector<std::string>>& folderOverride() {
  static auto* folders = new std::optional<std::vector<std::string>>();
  return *folders;
}

// The pixel size is part of the key, so one picture may be cached at several sizes: a.jpg at 150
// by 150 gives "a.jpg@150x150".
std::string cacheKey(const std::string& identifier, int w, int h) {
  return identifier + "@" + std::to_string(w) + "x" + std::to_string(h);
}

}  // namespace

foundation::DispatchQueue& KWLPhotoAsset::readingQueue() {
  static auto* queue = new foundation::SerialQueue("com.qtx.qtx.photoreading");
  return *queue;
}

KWLPhotoAsset::KWLPhotoAsset(services::PictureAsset asset)
    : asset_(std::move(asset)), screenScale_(ui::Screen::main().scale()) {}

// On a cache hit the completion runs before this method returns; otherwise it runs later from the
// main queue. Callers must cope with both orders, and the tag lets a reused cell tell whether the
// answer is still its own.
void KWLPhotoAsset::photoAssetThumbnailSize(
    ui::Size size, long tag, std::function<void(std::shared_ptr<const ui::Image>, long)> completion) const {
  if (!completion) return;
  // Points become pixels, rounded down: 62.5 points at scale 2 give 125. The lower bound of 1
  // keeps an empty size from asking for a picture of no pixels.
  const int w = std::max(1, static_cast<int>(size.width * screenScale_));
  const int h = std::max(1, static_cast<int>(size.height * screenScale_));
  const std::string key = cacheKey(asset_.path, w, h);
  if (auto cached = KWLPhotoCache::shareInstance().fetchCachePhoto(key)) {
    completion(cached, tag);
    return;
  }
  // The path is copied rather than this being captured, so the asset object may be destroyed while
  // its thumbnail waits in the queue.
  thumbnailQueue().async([path = asset_.path, key, w, h, tag, completion = std::move(completion)] {
    // Decoded no larger than the cell needs (its shorter side covering the cell), so a big
    // picture costs little.
    auto picture = ui::loadPicture(path, ui::PictureFit{kMaxOriginalSide, std::max(w, h)});
    std::shared_ptr<const ui::Image> thumbnail;
    if (picture.ok()) {
      thumbnail = ui::aspectFillImage(*picture.value().image, w, h);
    } else {
      foundation::logWarning(kLog, "a thumbnail could not be made: " + picture.error().describe());
    }
    if (thumbnail) KWLPhotoCache::shareInstance().saveCachePhoto(thumbnail, key);
    foundation::mainQueue().async([completion, thumbnail, tag] { completion(thumbnail, tag); });
  });
}

foundation::Result<ui::Picture> KWLPhotoAsset::originalPicture() const {
  // The crop area is the screen's width across (less 4 points down); at zoom 2 it shows
  // half the fitted photo, whose shorter side fills the area.
  const ui::Size screen = ui::Screen::main().bounds().size;
  // On a 375 by 667 point screen at scale 2 this is 375 * 2 * 2 = 1500 pixels for the shorter
  // side.
  const int shortSide = static_cast<int>(std::ceil(std::min(screen.width, screen.height) * screenScale_ * 2));
  return ui::loadPicture(asset_.path, ui::PictureFit{kMaxOriginalSide, shortSide});
}

foundation::Result<std::shared_ptr<const ui::Image>> KWLPhotoAsset::originalPhoto() const {
  auto picture = originalPicture();
  if (!picture.ok()) return picture.error();
  return picture->image;
}

std::shared_ptr<const ui::Image> KWLPhotoAsset::cropFromSource(const ui::Rect& uprightPixelRect) const {
  auto cut = ui::loadPictureRegion(asset_.path, uprightPixelRect);
  if (!cut.ok()) {
    foundation::logWarning(kLog, "a crop could not be cut from its photo: " + cut.error().describe());
    return nullptr;
  }
  return cut.value();
}

// Runs the completion on the calling thread, before returning.
void KWLPhotoAsset::photoAssetOriginalPhoto(const std::function<void(std::shared_ptr<const ui::Image>)>& completion) const {
  auto picture = originalPhoto();
  if (!picture.ok()) foundation::logWarning(kLog, "a photo could not be read: " + picture.error().describe());
  if (completion) completion(picture.ok() ? picture.value() : nullptr);
}

KWLPhotoCache& KWLPhotoCache::shareInstance() {
  static auto* cache = new KWLPhotoCache();
  return *cache;
}

// Returns a shared owner, so an image in use outlives clearCache.
std::shared_ptr<const ui::Image> KWLPhotoCache::fetchCachePhoto(const std::string& identifier) const {
  std::lock_guard lock(mutex_);
  auto it = cache_.find(identifier);
  return it == cache_.end() ? nullptr : it->second;
}

// A null image is not stored, so a failed read leaves no entry and the next request tries the file
// again. An existing entry under the same key is replaced.
void KWLPhotoCache::saveCachePhoto(std::shared_ptr<const ui::Image> image, const std::string& identifier) {
  if (!image) return;
  std::lock_guard lock(mutex_);
  cache_[identifier] = std::move(image);
}

void KWLPhotoCache::clearCache() {
  std::lock_guard lock(mutex_);
  cache_.clear();
}

std::size_t KWLPhotoCache::count() const {
  std::lock_guard lock(mutex_);
  return cache_.size();
}

std::vector<std::string> KWLPhotoLoader::pictureFolders() {
  // An override is returned as it stands, without the default folder or the photo album folder
  // being added.
  if (folderOverride()) return *folderOverride();
  std::vector<std::string> folders;
  const auto section = KWLConfigurationFile::shared().section("photos");
  const auto* configured = section ? foundation::find(*section, "folders") : nullptr;
  if (configured && configured->is_array()) {
    for (const auto& entry : *configured) {
      // Entries that are not strings, or are empty, are skipped; if none remain, the default
      // folder below is used.
      if (entry.is_string() && !entry.get<std::string>().empty()) folders.push_back(entry.get<std::string>());
    }
  }
  if (folders.empty()) folders.push_back(services::PictureFolders::defaultPicturesFolder());
  // What the program saved to the photo album (a poster) is among the user's pictures.
  if (auto library = services::PhotoLibrary::shared()) {
    // The album folder is added only when its path is not already listed, since a folder named
    // twice would be read twice.
    if (std::find(folders.begin(), folders.end(), library->folder()) == folders.end()) folders.push_back(library->folder());
  }
  return folders;
}

void KWLPhotoLoader::setPictureFolders(std::optional<std::vector<std::string>> folders) {
  folderOverride() = std::move(folders);
}

// Without a permission center the library counts as authorized and is listed directly. Any status
// other than authorized or not determined ends in the tip.
void KWLPhotoLoader::loadAlbums(AlbumsCompletion completion) {
  auto center = services::PermissionCenter::shared();
  const auto status = center ? center->status(services::PermissionKind::Photos) : services::PermissionStatus::Authorized;
  if (status == services::PermissionStatus::Authorized) {
    listAlbums(std::move(completion));
    return;
  }
  if (status == services::PermissionStatus::NotDetermined && center) {
    std::weak_ptr<KWLPhotoLoader> weak = weak_from_this();
    center->requestAccess(services::PermissionKind::Photos,
                          [weak, completion = std::move(completion)](services::PermissionStatus answer) {
                            // The answer is taken to the main queue before the loader is touched.
                            // A grant goes through loadAlbums again, which reads the status
                            // afresh; the weak reference lets the loader go while the question is
                            // open.
                            foundation::mainQueue().async([weak, completion, answer] {
                              auto self = weak.lock();
                              if (self && answer == services::PermissionStatus::Authorized) self->loadAlbums(completion);
                            });
                          });
    return;
  }
  tipAlert();
}

// The folders and the roll title are read here, before the jump to the worker, because the folder
// override has no lock.
void KWLPhotoLoader::listAlbums(AlbumsCompletion completion) {
  std::weak_ptr<KWLPhotoLoader> weak = weak_from_this();
  const auto folders = pictureFolders();
  const std::string rollTitle = KWLLocalizedString("相机胶卷");
  foundation::globalQueue().async([weak, folders, rollTitle, completion = std::move(completion)] {
    auto albums = services::PictureFolders(folders).albums(rollTitle);
    foundation::mainQueue().async([weak, albums = std::move(albums), completion] {
      auto self = weak.lock();
      if (!self) return;
      for (const auto& album : albums) {
        auto model = std::make_shared<KWLPhotoAlbumModel>();
        model->photoAlbumName = album.title;
        model->photoAlbumNum = static_cast<std::int64_t>(album.assets.size());
        model->photoAssetGroup = album.assets;
        // The first asset serves as the cover, which relies on each album holding at least one
        // picture.
        model->photoAsset = std::make_shared<KWLPhotoAsset>(album.assets.front());
        model->isCameraRoll = album.isCameraRoll;
        if (album.isCameraRoll) {
          // The camera roll goes to the front wherever the scan found it; the other albums keep
          // the order of the scan.
          self->photoAlbumArray_.insert(self->photoAlbumArray_.begin(), model);
        } else {
          self->photoAlbumArray_.push_back(model);
        }
      }
      if (completion) completion(self->photoAlbumArray_, std::nullopt);
    });
  });
}

// Wraps the assets in their stored order and calls the completion before returning; no file is
// read here.
void KWLPhotoLoader::loadPhotos(const KWLPhotoAlbumModel& album, const PhotosCompletion& completion) {
  std::vector<std::shared_ptr<KWLPhotoAsset>> photos;
  photos.reserve(album.photoAssetGroup.size());
  for (const auto& asset : album.photoAssetGroup) photos.push_back(std::make_shared<KWLPhotoAsset>(asset));
  if (completion) completion(photos, std::nullopt);
}

void KWLPhotoLoader::tipAlert() {
  auto alert = ui::AlertView::alert(KWLLocalizedString("如何启用照片或关闭"),
                                    KWLLocalizedString("点击【去设置】，找到【照片】开启或关闭即可"), {},
                                    KWLLocalizedString("取消"), {KWLLocalizedString("去设置")});
  std::weak_ptr<KWLPhotoLoader> weak = weak_from_this();
  alert->onClick = [weak](ui::AlertView&, long index) {
    // The alert can outlast the loader. The branch for a loader that is gone opens the settings
    // itself, so the button works either way.
    if (auto self = weak.lock()) {
      self->alertViewClickedButtonAtIndex(index);
    } else if (index == 1) {
      ui::Application::shared().openURL("app-settings:");
    }
  };
  alert->show();
}

void KWLPhotoLoader::alertViewClickedButtonAtIndex(long index) {
  if (index == 1) ui::Application::shared().openURL("app-settings:");
}
