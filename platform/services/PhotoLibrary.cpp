#include "platform/services/PhotoLibrary.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "platform/foundation/DataRoot.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/services/PermissionCenter.h"
#include "platform/services/SharedService.h"

namespace services {

namespace {
constexpr const char* kLogName = "services.PhotoLibrary";
constexpr const char* kDomain = "services.photos";

SharedService<PhotoLibrary>& holder() {
  static auto* h = new SharedService<PhotoLibrary>(
      [] { return std::make_shared<PhotoLibrary>(foundation::DataRoot::shared().root() + "/Pictures"); });
  return *h;
}
}  // namespace

PhotoLibrary::PhotoLibrary(std::string folder) : folder_(std::move(folder)) {}

std::shared_ptr<PhotoLibrary> PhotoLibrary::shared() { return holder().get(); }
void PhotoLibrary::setShared(std::shared_ptr<PhotoLibrary> library) { holder().set(std::move(library)); }
void PhotoLibrary::resetShared() { holder().reset(); }

void PhotoLibrary::saveToSavedPhotosAlbum(const std::string& extension,
                                          const std::function<foundation::Status(const std::string& path)>& write,
                                          std::function<void(std::optional<foundation::Error>)> completion) {
  auto finish = [completion = std::move(completion)](std::optional<foundation::Error> error) {
    if (error) foundation::logWarning(kLogName, "a picture was not saved: " + error->describe());
    if (!completion) return;
    foundation::mainQueue().async([completion, error] { completion(error); });
  };
  const auto center = PermissionCenter::shared();
  if (!center || center->status(PermissionKind::Photos) != PermissionStatus::Authorized) {
    finish(foundation::Error{kDomain, 1, "no permission to add to the photo library"});
    return;
  }
  if (auto made = foundation::createDirectories(folder_); !made.ok()) {
    finish(made.error());
    return;
  }
  // A name that sorts by time and never repeats within this library.
  const auto stamp = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  std::string path;
  std::error_code ec;
  do {
    path = folder_ + "/IMG_" + std::to_string(stamp) + "_" + std::to_string(1000000 + ++saved_).substr(1) + "." + extension;
  } while (std::filesystem::exists(path, ec));
  const auto written = write ? write(path) : foundation::Status(foundation::Error{kDomain, 2, "nothing to write"});
  if (!written.ok()) {
    std::filesystem::remove(path, ec);
    finish(written.error());
    return;
  }
  finish(std::nullopt);
}

std::vector<std::string> PhotoLibrary::savedPictures() const {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder_, ec)) {
    if (entry.is_regular_file(ec)) out.push_back(entry.path().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace services
