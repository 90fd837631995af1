#pragma once
// The user's photo library read from picture folders: every root folder is the camera roll
// (the pictures lying in it), and each sub-folder below a root with pictures in it is an
// album of its own, named after the folder. Pictures are files the image decoder reads
// (JPEG, PNG, WebP, GIF), newest first by modification time; other files (videos,
// documents) are not listed, and folders that cannot be read are skipped. Whether the app
// may read them is the permission centre's PermissionKind::Photos, asked by the caller.
// Listing reads the disk: any thread.
#include <cstdint>
#include <string>
#include <vector>

namespace services {

struct PictureAsset {
  std::string path;            // also the asset's identifier
  std::int64_t modifiedNs = 0;  // modification time, nanoseconds since the epoch
};

struct PictureAlbum {
  std::string title;
  std::string folder;
  bool isCameraRoll = false;
  std::vector<PictureAsset> assets;  // newest first
};

class PictureFolders {
 public:
  explicit PictureFolders(std::vector<std::string> roots);

  // The XDG pictures folder (XDG_PICTURES_DIR of $XDG_CONFIG_HOME/user-dirs.dirs, else
  // ~/Pictures).
  static std::string defaultPicturesFolder();
  // Whether the file name has an extension of a picture the decoder reads.
  static bool isPictureName(const std::string& name);

  const std::vector<std::string>& roots() const { return roots_; }
  // The camera roll first (the roots' own pictures, merged, under `cameraRollTitle`), then
  // the sub-folders that hold pictures, by title. Albums without pictures are left out.
  std::vector<PictureAlbum> albums(const std::string& cameraRollTitle) const;
  // The pictures lying directly in `folder`, newest first.
  static std::vector<PictureAsset> picturesIn(const std::string& folder);

 private:
  std::vector<std::string> roots_;
};

}  // namespace services
