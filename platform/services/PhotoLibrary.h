#pragma once
// The photo library's saved-photos album: a folder of picture files (by default
// "Pictures" under the data root). Whether the app may add to it is the permission
// centre's PermissionKind::Photos. Saving hands the caller a new file path in the album to
// write the encoded picture to, so the library needs no image code of its own. Main queue
// for saving; completions run on the main queue.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"

namespace services {

class PhotoLibrary {
 public:
  // An album in `folder`.
  explicit PhotoLibrary(std::string folder);

  const std::string& folder() const { return folder_; }
  // Writes a new picture: `write` gets a fresh path in the album ending in `extension`
  // ("png", "jpg") and writes the file. `completion` (may be empty) runs on the main
  // queue with the failure, if any: no permission, a folder that cannot be made, or the
  // writer's own failure (a partly written file is removed).
  void saveToSavedPhotosAlbum(const std::string& extension,
                              const std::function<foundation::Status(const std::string& path)>& write,
                              std::function<void(std::optional<foundation::Error>)> completion);
  // The album's picture files, oldest first.
  std::vector<std::string> savedPictures() const;

  // The default album under the current data root; tests may set another.
  static std::shared_ptr<PhotoLibrary> shared();
  static void setShared(std::shared_ptr<PhotoLibrary> library);
  static void resetShared();

 private:
  std::string folder_;
  unsigned long saved_ = 0;
};

}  // namespace services
