/*
 * Accepts VIP applications, a bio with one to three JPEG pictures, and shows a user's application
 * as JSON. The handler checks everything while the request is being handled, then leaves a task on
 * the reply that stores the pictures and afterwards writes the record naming them. Until that
 * record is kept, the new files are provisional and the earlier ones remain in force; afterwards
 * the roles are swapped and the earlier files go. Both routes answer through the same reply
 * builder, so the client reads one shape.
 */
#include "server/accounts/VipOperations.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

#include "server/accounts/VipStore.h"
#include "server/core/ApiRouter.h"
#include "server/core/OperationContext.h"
#include "server/core/Params.h"
#include "server/core/RateCounters.h"
#include "server/core/ServerContext.h"
#include "server/core/ServerLog.h"
#include "server/core/VerificationFiles.h"

namespace kwlserver {

using json = nlohmann::json;

namespace {

constexpr const char* kLog = "vip";
constexpr int kMaxPictures = 3;
constexpr std::size_t kMaxBioCharacters = 500;
// An application is sent once, and again only when it was refused.
constexpr RateLimit kApplicationsPerHour{10, 60 * 60 * 1000};

// Covers only the two states with something to tell; any other gives an empty string.
const char* statusDescription(const std::string& status) {
  if (status == "waiting") return "你的VIP认证正在审核";
  if (status == "approved") return "你的个人简介已通过VIP认证";
  return "";
}

// The record with "vip" at the top level as well as in "data".
ApiReply vipReply(ServerContext& server, std::int64_t userId) {
  // The view is built once and placed in both spots, so the two copies cannot differ.
  const json view = VipOperations::vipView(server, userId);
  ApiReply reply = ApiReply::ok({{"vip", view}});
  // With exceptions switched off, a body that does not parse becomes a discarded value, which is
  // not an object, and the reply then goes out unchanged.
  auto body = json::parse(reply.body, nullptr, false);
  if (body.is_object()) {
    body["vip"] = view;
    reply.body = body.dump();
  }
  return reply;
}

}  // namespace

// Without an application the view has no "id", "bio" or "credential_medias", so a reader must not
// count on those keys. Stored pictures are file names and are turned into URLs only here.
json VipOperations::vipView(ServerContext& server, std::int64_t userId) {
  auto record = VipStore(server.db).find(userId);
  if (!record) return {{"user_id", userId}, {"status", "unapproved"}, {"status_description", ""}};
  json medias = json::array();
  for (const auto& name : record->pictures) medias.push_back({{"url", VerificationFiles::url(server, name)}});
  return {{"id", record->id},
          {"user_id", userId},
          {"bio", record->bio},
          {"status", record->status},
          {"status_description", statusDescription(record->status)},
          {"credential_medias", medias}};
}

// Fails in two distinct ways, an unknown state or a user with no application, and changes nothing
// in either case. The error pointer may be null.
bool VipOperations::setVipStatus(ServerContext& server, std::int64_t userId, const std::string& status,
                                 std::string* error) {
  if (!VipStore::isStatus(status)) {
    if (error) *error = "the state must be unapproved, waiting or approved";
    return false;
  }
  if (!VipStore(server.db).setStatus(userId, status, server.nowMs())) {
    if (error) *error = "user " + std::to_string(userId) + " has not applied for VIP verification";
    return false;
  }
  server.log.info(kLog, "user " + std::to_string(userId) + ": VIP state set to " + status);
  return true;
}

void VipOperations::addTo(ApiRouter& router) {
  router.add("vipMe", Access::signedIn, [](OperationContext& c) { return vipReply(c.server, c.user()); });

  router.add("updateVIP", Access::signedIn, [](OperationContext& c) {
    if (!c.files) return ApiReply::error(400, "not_multipart", "the application is sent as multipart/form-data");
    VipStore store(c.server.db);
    const auto earlier = store.find(c.user());
    // The id is optional, but one that is sent must match the user's own application; a user who
    // has none yet is refused with any id.
    if (const auto id = Params::integer(c.params, "vip_id"); id && (!earlier || earlier->id != *id)) {
      return ApiReply::error(400, "bad_vip_id", "this VIP application is not yours");
    }
    const std::string bio = Params::trimmed(Params::text(c.params, "bio").value_or(""));
    if (bio.empty()) return ApiReply::error(400, "bad_bio", "请填写个人简介");
    if (Params::characters(bio) > kMaxBioCharacters) return ApiReply::error(400, "bad_bio", "个人简介太长");
    // Points into the request's files, so no picture is copied.
    std::vector<const std::string*> pictures;
    // Gaps are allowed: parts credential_file1 and credential_file3 without a second give two
    // pictures, in that order. A credential_file4 is never looked at.
    for (int n = 1; n <= kMaxPictures; ++n) {
      const std::string part = "credential_file" + std::to_string(n);
      auto it = c.files->find(part);
      if (it == c.files->end()) continue;
      if (!VerificationFiles::isJpeg(it->second.content)) {
        return ApiReply::error(400, "not_jpeg", "the picture \"" + part + "\" is not a JPEG image");
      }
      if (it->second.content.size() > c.server.config.maxUploadBytes) {
        return ApiReply::error(413, "picture_too_large", "the picture \"" + part + "\" is too large");
      }
      pictures.push_back(&it->second.content);
    }
    if (pictures.empty()) return ApiReply::error(400, "missing_picture", "请上传相关图片");
    // Comes last among the checks, so an application refused for its bio or pictures does not cost
    // one of the ten tries.
    if (RateCounters(c.server.db).take("vip_applications", std::to_string(c.user()), kApplicationsPerHour, 1, c.nowMs) < 1) {
      return ApiReply::error(429, "too_many_applications", "提交过于频繁，请稍后再试");
    }
    // The pictures are written and flushed to disk without the database's lock (the request,
    // and so its files, outlives the reply's afterUnlock); the lock is taken again, briefly,
    // to keep the application. The new pictures go once it is refused or fails; the earlier
    // ones only once the record naming the new ones is committed.
    ApiReply reply;
    // The list of pointers, the bio and the user's number are captured by value, because the
    // handler's locals are gone when this runs.
    reply.afterUnlock = [&server = c.server, pictures, bio, user = c.user(), nowMs = c.nowMs] {
      std::vector<std::string> names;
      // Reads names when it is called, so it removes exactly what has been stored so far: if the
      // second of three pictures fails, only the first is removed.
      auto dropNew = [&] {
        for (const auto& stored : names) VerificationFiles::remove(server, stored);
      };
      for (const auto* bytes : pictures) {
        auto name = VerificationFiles::store(server, *bytes, "jpeg");
        if (!name) {
          dropNew();
          server.log.error(kLog, "user " + std::to_string(user) + ": a VIP picture could not be stored");
          return ApiReply::error(500, "store_failed", "the pictures could not be stored; nothing was changed");
        }
        names.push_back(*name);
      }
      std::vector<std::string> replaced;
      ApiReply kept = VerificationFiles::record(
          server, "updateVIP", user, nowMs,
          [&](OperationContext& locked) {
            VipStore store(locked.server.db);
            // Looked up again here and before submit, so that the list holds the pictures of the
            // row being replaced, even if another application was recorded during the writing.
            if (const auto earlier = store.find(user)) replaced = earlier->pictures;
            store.submit(user, bio, names, nowMs);
            locked.server.log.info(kLog, "user " + std::to_string(user) + " applied for VIP verification");
            return vipReply(locked.server, user);
          },
          dropNew);
      // On any other status the earlier record still stands and needs its pictures, so they are
      // left alone.
      if (kept.status >= 200 && kept.status < 300) {
        for (const auto& name : replaced) VerificationFiles::remove(server, name);
      }
      return kept;
    };
    return reply;
  });
}

}  // namespace kwlserver
