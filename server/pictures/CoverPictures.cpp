/*
 * Keeps a JPEG file for each live broadcast that has given a usable key frame, and hands out its
 * address and the route that serves it. The thread begun by start() runs renewNow() in a loop: it
 * drops the covers of ended broadcasts, makes the due pictures without the mutex, then records
 * each in covers_ under it. url() reads the same map, so an address appears only once its file is
 * written. The destructor calls stop(), so the loop has ended before the members go.
 */
#include "server/pictures/CoverPictures.h"

#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>

#include "server/core/VerificationCodeStore.h"
#include "server/live/LiveService.h"
#include "server/pictures/CoverPicture.h"
#include "server/pictures/DerivedPictures.h"

namespace kwlserver {

namespace {

std::int64_t steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Broadcast ids are numbers; nothing else names a file.
bool isNumber(const std::string& text) {
  // Eighteen digits fit a std::int64_t and match the {1,18} of the route in mount(); empty text is
  // refused.
  return !text.empty() && text.size() <= 18 && text.find_first_not_of("0123456789") == std::string::npos;
}

bool writeAtomically(const std::string& path, const std::string& bytes) {
  // Written beside its target, so the rename stays within one folder and replaces the old cover in
  // one step.
  const std::string temporary = path + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) return false;
  }
  std::error_code ec;
  std::filesystem::rename(temporary, path, ec);
  return !ec;
}

}  // namespace

CoverPictures::CoverPictures(LiveService& live, std::string folder, std::string publicOrigin,
                             CoverPictureOptions options, Log log)
    : live_(live), folder_(std::move(folder)), origin_(std::move(publicOrigin)), options_(options), log_(std::move(log)) {
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  // Covers of an earlier run belong to broadcasts that are over.
  for (const auto& entry : std::filesystem::directory_iterator(folder_, ec)) std::filesystem::remove(entry.path(), ec);
}

CoverPictures::~CoverPictures() { stop(); }

void CoverPictures::start() {
  std::lock_guard lock(mutex_);
  if (thread_.joinable()) return;
  stopping_ = false;
  thread_ = std::thread([this] { run(); });
}

void CoverPictures::stop() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex, so run() cannot miss it between testing the flag and falling asleep.
    // The lock is gone before the join, because run() needs it to finish.
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void CoverPictures::run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    // renewNow() takes this mutex itself, and a std::mutex cannot be locked twice by one thread.
    lock.unlock();
    renewNow();
    lock.lock();
    wake_.wait_for(lock, std::chrono::milliseconds(options_.pollMs), [this] { return stopping_; });
  }
}

void CoverPictures::renewNow() {
  const auto liveIds = live_.liveBroadcastIds();
  const std::set<std::string> live(liveIds.begin(), liveIds.end());
  std::map<std::string, Cover> known;
  {
    std::lock_guard lock(mutex_);
    for (auto it = covers_.begin(); it != covers_.end();) {
      if (live.count(it->first)) {
        ++it;
        continue;
      }
      std::error_code ec;
      std::filesystem::remove(pathOf(it->first), ec);
      it = covers_.erase(it);
    }
    // The pictures are made from a snapshot, so url() is not held up while a key frame is decoded.
    known = covers_;
  }
  const std::int64_t now = steadyMs();
  for (const auto& id : live) {
    if (!isNumber(id)) continue;
    Cover cover = known[id];
    // With renewMs at 20000, a cover taken at 5000 is left alone until 25000; without a cover,
    // each pass tries.
    if (cover.shown && now - cover.takenMs < options_.renewMs) continue;
    const auto keyFrame = live_.latestKeyFrame(id, cover.keyFrame);
    if (!keyFrame) continue;
    // Noted before the picture is made, so a failed frame is remembered too. On failure `shown`
    // and `takenMs` keep their values: an earlier cover stays at its address and the next pass
    // tries again.
    cover.keyFrame = keyFrame->number;
    std::string why;
    const auto jpeg = CoverPicture::jpegFromKeyFrame(keyFrame->videoConfig, keyFrame->frame, options_.maxSide, &why);
    if (!jpeg) {
      if (log_) log_("broadcast " + id + ": no cover from key frame " + std::to_string(keyFrame->number) + ": " + why);
    } else if (!writeAtomically(pathOf(id), *jpeg)) {
      if (log_) log_("broadcast " + id + ": the cover cannot be written to " + folder_);
    } else {
      cover.shown = keyFrame->number;
      cover.takenMs = now;
    }
    std::lock_guard lock(mutex_);
    // Gone while this picture was made: leave no file behind.
    if (!live_.isLive(id)) {
      std::error_code ec;
      std::filesystem::remove(pathOf(id), ec);
      covers_.erase(id);
      continue;
    }
    covers_[id] = cover;
  }
}

std::string CoverPictures::url(std::int64_t broadcastId) const {
  std::lock_guard lock(mutex_);
  const auto it = covers_.find(std::to_string(broadcastId));
  // An entry can exist with `shown` at 0, when its key frames have failed so far.
  if (it == covers_.end() || !it->second.shown) return {};
  return origin_ + "/uploads/covers/" + it->first + "-" + std::to_string(it->second.shown) + ".jpg";
}

void CoverPictures::mount(httplib::Server& http, std::string folder, DerivedPictures& pictures) {
  // Only the broadcast id is captured: an address with an older key frame number gets the current
  // file. Twenty digits hold the largest std::uint64_t. The handler keeps a reference to
  // `pictures`, which must outlive its use by the server.
  http.Get(R"(/uploads/covers/([0-9]{1,18})-[0-9]{1,20}\.jpg)",
           [folder, &pictures](const httplib::Request& request, httplib::Response& response) {
             std::string query;
             if (auto at = request.target.find('?'); at != std::string::npos) query = request.target.substr(at + 1);
             pictures.answer(folder + "/" + request.matches[1].str() + ".jpg", query,
                             VerificationCodeStore::clientOf(request.remote_addr), response);
           });
}

}  // namespace kwlserver
