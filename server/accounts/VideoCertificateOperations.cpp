/*
 * Takes in a user's recorded video, keeps one reviewable record per user, and builds the JSON that
 * shows its state. An upload passes through two phases: the handler checks the request and returns
 * a reply carrying a follow-up task, and that task stores the video and then writes the record.
 * Because the state may change between the phases, approval is tested in both. Files and database
 * rows are kept in step by deleting a video only when no committed record needs it.
 */
#include "server/accounts/VideoCertificateOperations.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "server/accounts/VideoCertificateStore.h"
#include "server/core/ApiRouter.h"
#include "server/core/OperationContext.h"
#include "server/core/RateCounters.h"
#include "server/core/ServerContext.h"
#include "server/core/ServerLog.h"
#include "server/core/VerificationFiles.h"
#include "server/core/VerificationStore.h"

namespace kwlserver {

using json = nlohmann::json;

namespace {
constexpr const char* kLog = "video-certificate";
// A video is sent once, and again only when it was refused.
constexpr RateLimit kVideosPerHour{10, 60 * 60 * 1000};

// A state without a text here, such as "unapproved", gets an empty string, never null, so the
// result can go straight into JSON.
const char* statusDescription(const std::string& status) {
  if (status == "waiting") return "视频认证正在审核";
  if (status == "approved") return "已通过视频认证";
  if (status == "failed") return "视频认证未通过，请重新录制";
  return "";
}
}  // namespace

// Bytes 0 to 3 hold the size of the first box and bytes 4 to 7 its type, hence the offset of 4.
// The length test comes first because compare throws when the offset lies past the end, as with a
// 3-byte upload.
bool VideoCertificateOperations::isMp4(const std::string& bytes) { return bytes.size() >= 12 && bytes.compare(4, 4, "ftyp") == 0; }

// A user without a row is shown as "unapproved" with an empty description, so the reply has the
// same three keys before and after an upload.
json VideoCertificateOperations::certificateView(ServerContext& server, std::int64_t userId) {
  auto record = VideoCertificateStore(server.db).find(userId);
  const std::string status = record ? record->status : "unapproved";
  return {{"user_id", userId}, {"status", status}, {"status_description", statusDescription(status)}};
}

// The three texts take 4 seconds each, 12 in all, which lies between the 5 and 30 second limits;
// keep that so when changing a text or a limit.
json VideoCertificateOperations::certificateExtra() {
  return {{"tips", "请面对镜头，读出下面的文字"},
          {"tips_color", "FFFFFF"},
          {"n_seconds_min", 5},
          {"n_seconds_max", 30},
          {"tips_with_time_duration",
           json::array({{{"body", "我是本人，正在进行直播台视频认证"}, {"n_seconds", 4}},
                        {{"body", "我承诺遵守直播规范，文明直播"}, {"n_seconds", 4}},
                        {{"body", "请说出今天的日期"}, {"n_seconds", 4}}})}};
}

// The state is checked before the store is touched, so an unknown word never reaches the table. A
// null error pointer is allowed and only drops the message.
bool VideoCertificateOperations::setStatus(ServerContext& server, std::int64_t userId, const std::string& status,
                                           std::string* error) {
  if (!VerificationStore::isStatus(status)) {
    if (error) *error = "the state must be unapproved, waiting, approved or failed";
    return false;
  }
  if (!VideoCertificateStore(server.db).setStatus(userId, status, server.nowMs())) {
    if (error) *error = "user " + std::to_string(userId) + " has uploaded no video certificate";
    return false;
  }
  server.log.info(kLog, "user " + std::to_string(userId) + ": video certificate state set to " + status);
  return true;
}

void VideoCertificateOperations::addTo(ApiRouter& router) {
  router.add("updateVideoCertificate", Access::signedIn, [](OperationContext& c) {
    if (!c.files) return ApiReply::error(400, "not_multipart", "the video is sent as multipart/form-data");
    auto it = c.files->find("file");
    if (it == c.files->end() || it->second.content.empty()) return ApiReply::error(400, "missing_file", "the video is missing");
    if (!isMp4(it->second.content)) return ApiReply::error(400, "not_mp4", "the video is not an MP4 file");
    if (it->second.content.size() > c.server.config.maxUploadBytes) {
      return ApiReply::error(413, "video_too_large", "the video is too large");
    }
    VideoCertificateStore store(c.server.db);
    const auto earlier = store.find(c.user());
    // An approved certificate is final: a new upload would put it back to waiting.
    if (earlier && earlier->status == "approved") {
      return ApiReply::error(409, "already_approved", "已通过，无需上传");
    }
    // Taken after the other checks, so a malformed or already approved upload does not use up one
    // of the ten tries per hour.
    if (RateCounters(c.server.db).take("video_certificates", std::to_string(c.user()), kVideosPerHour, 1, c.nowMs) < 1) {
      return ApiReply::error(429, "too_many_videos", "提交过于频繁，请稍后再试");
    }
    // The video is written and flushed to disk without the database's lock (the request, and
    // so its file, outlives the reply's afterUnlock); the lock is taken again, briefly, to
    // keep the record. The earlier video goes only once the record naming the new one is
    // committed.
    ApiReply reply;
    // Captures a pointer to the video's bytes instead of copying them. nowMs stays the time of the
    // request, however long the writing takes.
    reply.afterUnlock = [&server = c.server, bytes = &it->second.content, user = c.user(), nowMs = c.nowMs] {
      auto name = VerificationFiles::store(server, *bytes, "mp4");
      if (!name) {
        server.log.error(kLog, "user " + std::to_string(user) + ": a video certificate could not be stored");
        return ApiReply::error(500, "store_failed", "the video could not be stored; nothing was changed");
      }
      // Filled in by the callback below but acted on only after record returns, when the outcome
      // is known.
      std::optional<std::string> replaced;
      ApiReply kept = VerificationFiles::record(
          server, "updateVideoCertificate", user, nowMs,
          [&](OperationContext& locked) {
            VideoCertificateStore store(locked.server.db);
            const auto earlier = store.find(user);
            // Approved while the video was being written: the approval stands.
            if (earlier && earlier->status == "approved") return ApiReply::error(409, "already_approved", "已通过，无需上传");
            // Read again under the lock, since another upload may have finished meanwhile: if the
            // row named A and upload B was recorded first, upload C finds B here and replaces
            // that, not A.
            if (earlier) replaced = earlier->file;
            store.submit(user, *name, nowMs);
            locked.server.log.info(kLog, "user " + std::to_string(user) + " uploaded a video certificate");
            return ApiReply::ok({{"video_certificate", certificateView(locked.server, user)}});
          },
          [&] { VerificationFiles::remove(server, *name); });
      if (kept.status >= 200 && kept.status < 300 && replaced) VerificationFiles::remove(server, *replaced);
      return kept;
    };
    return reply;
  });
}

}  // namespace kwlserver
