#include "platform/services/PictureFolders.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/foundation/Log.h"

namespace services {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLogName = "services.PictureFolders";
constexpr int kMaxDepth = 6;  // sub-folder levels searched below a root

void sortNewestFirst(std::vector<PictureAsset>& assets) {
  std::stable_sort(assets.begin(), assets.end(), [](const PictureAsset& a, const PictureAsset& b) {
    if (a.modifiedNs != b.modifiedNs) return a.modifiedNs > b.modifiedNs;
    return a.path > b.path;
  });
}

void collectFolders(const fs::path& folder, int depth, std::vector<fs::path>& out) {
  if (depth > kMaxDepth) return;
  std::error_code ec;
  fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  if (ec) return;
  std::vector<fs::path> children;
  for (const auto& entry : it) {
    std::error_code e;
    if (entry.is_directory(e) && !entry.is_symlink(e) && entry.path().filename().string().rfind('.', 0) != 0) {
      children.push_back(entry.path());
    }
  }
  std::sort(children.begin(), children.end());
  for (const auto& child : children) {
    out.push_back(child);
    collectFolders(child, depth + 1, out);
  }
}

}  // namespace

PictureFolders::PictureFolders(std::vector<std::string> roots) : roots_(std::move(roots)) {}

std::string PictureFolders::defaultPicturesFolder() {
  const char* home = std::getenv("HOME");
  const std::string homeDir = home ? home : "";
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  const std::string config = configHome && *configHome ? configHome : homeDir + "/.config";
  std::ifstream dirs(config + "/user-dirs.dirs");
  std::string line;
  while (std::getline(dirs, line)) {
    const std::string key = "XDG_PICTURES_DIR=";
    if (line.rfind(key, 0) != 0) continue;
    std::string value = line.substr(key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (value.rfind("$HOME", 0) == 0) value = homeDir + value.substr(5);
    if (!value.empty() && value.front() == '/') return value;
  }
  return homeDir + "/Pictures";
}

bool PictureFolders::isPictureName(const std::string& name) {
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  std::string ext = name.substr(dot + 1);
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == "jpg" || ext == "jpeg" || ext == "png" || ext == "webp" || ext == "gif" || ext == "heic" ||
         ext == "heif";
}

std::vector<PictureAsset> PictureFolders::picturesIn(const std::string& folder) {
  std::vector<PictureAsset> out;
  std::error_code ec;
  fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  if (ec) {
    foundation::logWarning(kLogName, "a picture folder cannot be read: " + ec.message());
    return out;
  }
  for (const auto& entry : it) {
    std::error_code e;
    if (!entry.is_regular_file(e) || !isPictureName(entry.path().filename().string())) continue;
    const auto time = entry.last_write_time(e);
    if (e) continue;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
    out.push_back({entry.path().string(), static_cast<std::int64_t>(ns)});
  }
  sortNewestFirst(out);
  return out;
}

std::vector<PictureAlbum> PictureFolders::albums(const std::string& cameraRollTitle) const {
  std::vector<PictureAlbum> result;
  PictureAlbum roll{cameraRollTitle, roots_.empty() ? std::string() : roots_.front(), true, {}};
  std::vector<PictureAlbum> folders;
  for (const auto& root : roots_) {
    auto own = picturesIn(root);
    roll.assets.insert(roll.assets.end(), own.begin(), own.end());
    std::vector<fs::path> subs;
    collectFolders(root, 1, subs);
    for (const auto& sub : subs) {
      auto pictures = picturesIn(sub.string());
      if (pictures.empty()) continue;
      folders.push_back({sub.filename().string(), sub.string(), false, std::move(pictures)});
    }
  }
  sortNewestFirst(roll.assets);
  std::stable_sort(folders.begin(), folders.end(),
                   [](const PictureAlbum& a, const PictureAlbum& b) { return a.title < b.title; });
  if (!roll.assets.empty()) result.push_back(std::move(roll));
  for (auto& f : folders) result.push_back(std::move(f));
  return result;
}

}  // namespace services
