#pragma once
// The photo library as the album screen reads it: albums (the camera roll first, then the
// picture folders by title) and their photos, newest first, from the user's picture
// folders; thumbnails made on a worker queue and kept in one process-wide cache; the
// permission tip when the library may not be read. Main queue, except where noted.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/services/PictureFolders.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/PictureFile.h"

namespace foundation {
class DispatchQueue;
}  // namespace foundation

namespace ui {
class Image;
class AlertView;
}  // namespace ui

class KWLPhotoAsset {
 public:
  explicit KWLPhotoAsset(services::PictureAsset asset);
  const std::string& localIdentifier() const { return asset_.path; }
  const services::PictureAsset& asset() const { return asset_; }
  bool usePhotoKit() const { return true; }
  double screenScale() const { return screenScale_; }

  // A thumbnail of `size` points (times the screen scale in pixels), aspect fill. From the
  // cache at once; otherwise made on the thumbnail queue and delivered on the main queue.
  // A picture that cannot be read delivers null once. The tag comes back unchanged.
  void photoAssetThumbnailSize(ui::Size size, long tag,
                               std::function<void(std::shared_ptr<const ui::Image>, long tag)> completion) const;
  // The picture for the crop editor, upright, read on the calling thread (never the main
  // one: see readingQueue) at the size the editor shows at its largest zoom (see
  // originalPicture). Null with the error when it cannot be read.
  void photoAssetOriginalPhoto(const std::function<void(std::shared_ptr<const ui::Image>)>& completion) const;
  foundation::Result<std::shared_ptr<const ui::Image>> originalPhoto() const;
  // The same with the source's upright pixel size: decoded so that its shorter side covers
  // the crop area at zoom 2 on this screen (a JPEG at a reduced scale, an animation's first
  // frame), its longer side at most kMaxOriginalSide; the crop itself is cut from the
  // source at full resolution (cropFromSource).
  foundation::Result<ui::Picture> originalPicture() const;
  // A rectangle of the source, in its upright pixels, at the source's own resolution; null
  // when it cannot be read.
  std::shared_ptr<const ui::Image> cropFromSource(const ui::Rect& uprightPixelRect) const;

  static constexpr int kMaxOriginalSide = 8192;

  // The queue the picker reads photos and cuts crops on: one at a time, off the main thread.
  static foundation::DispatchQueue& readingQueue();

 private:
  services::PictureAsset asset_;
  double screenScale_ = 1;
};

class KWLPhotoAlbumModel {
 public:
  std::string photoAlbumName;
  std::int64_t photoAlbumNum = 0;
  std::shared_ptr<KWLPhotoAsset> photoAsset;  // the cover: the newest photo
  std::vector<services::PictureAsset> photoAssetGroup;
  bool isCameraRoll = false;
};

// The thumbnails, by asset identifier and pixel size. Any thread.
class KWLPhotoCache {
 public:
  static KWLPhotoCache& shareInstance();
  std::shared_ptr<const ui::Image> fetchCachePhoto(const std::string& identifier) const;
  void saveCachePhoto(std::shared_ptr<const ui::Image> image, const std::string& identifier);
  void clearCache();
  std::size_t count() const;

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<const ui::Image>> cache_;
};

class KWLPhotoLoader : public std::enable_shared_from_this<KWLPhotoLoader> {
 public:
  using AlbumsCompletion = std::function<void(const std::vector<std::shared_ptr<KWLPhotoAlbumModel>>&,
                                              std::optional<foundation::Error>)>;
  using PhotosCompletion = std::function<void(const std::vector<std::shared_ptr<KWLPhotoAsset>>&,
                                              std::optional<foundation::Error>)>;

  // The folders read: the configuration's "photos" section's "folders" list when it names
  // any, else the XDG pictures folder. Tests may set others.
  static std::vector<std::string> pictureFolders();
  static void setPictureFolders(std::optional<std::vector<std::string>> folders);

  // Lists the albums (on a worker queue) and calls `completion` once on the main queue.
  // Library access refused: the permission tip, and no completion. Not asked yet: asks;
  // a grant lists, a refusal ends silently.
  void loadAlbums(AlbumsCompletion completion);
  // The album's photos, newest first, at once.
  void loadPhotos(const KWLPhotoAlbumModel& album, const PhotosCompletion& completion);
  void tipAlert();
  void alertViewClickedButtonAtIndex(long index);

  const std::vector<std::shared_ptr<KWLPhotoAlbumModel>>& photoAlbumArray() const { return photoAlbumArray_; }

 private:
  void listAlbums(AlbumsCompletion completion);
  std::vector<std::shared_ptr<KWLPhotoAlbumModel>> photoAlbumArray_;
};
