#include "server/accounts/VerificationOperations.h"

#include <unistd.h>

#include <cstdio>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <array>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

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

constexpr const char* kLog = "verification";
// A certificate is sent once, and again only when it was refused or a photo was unclear.
constexpr RateLimit kCertificatesPerHour{10, 60 * 60 * 1000};

struct CredentialType {
  const char* code;
  const char* description;
};
constexpr std::array<CredentialType, 2> kCredentialTypes = {{{"id_card", "身份证"}, {"passport", "护照"}}};

// The photo parts of a submission and the file each is stored as.
constexpr std::array<std::pair<const char*, const char*>, 3> kPhotoParts = {{
    {"credential_front_file", "front.jpeg"},
    {"credential_back_file", "back.jpeg"},
    {"credential_handhold_file", "handhold.jpeg"},
}};

const char* typeDescription(const std::string& code) {
  for (const auto& t : kCredentialTypes) {
    if (code == t.code) return t.description;
  }
  return nullptr;
}

const char* statusDescription(const std::string& status) {
  if (status == "waiting") return "提交成功，正在审核";
  if (status == "approved") return "已认证";
  if (status == "failed") return "认证失败";
  return "未认证";
}

bool isIdentifier(const std::string& text) {
  if (text.empty() || text.size() > 32) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  }
  return true;
}

struct Submission {
  std::string realname;
  std::string type;
  std::string identifier;
};

// The three text fields, checked; a refusal names the field, never its value.
std::optional<ApiReply> readSubmission(const json& params, Submission* out) {
  out->realname = Params::trimmed(Params::text(params, "realname").value_or(""));
  out->type = Params::text(params, "credential_type").value_or("");
  out->identifier = Params::trimmed(Params::text(params, "credential_identifier").value_or(""));
  if (out->realname.empty() || Params::characters(out->realname) > 40) {
    return ApiReply::error(400, "bad_realname", "请填写真实姓名");
  }
  if (!typeDescription(out->type)) return ApiReply::error(400, "bad_credential_type", "请选择证件类型");
  if (!isIdentifier(out->identifier)) return ApiReply::error(400, "bad_credential_identifier", "证件号码格式不正确");
  return std::nullopt;
}

// The users whose certificate photos are being written now: one submission of a user at a
// time, so that two never write the same staged files.
class UsersStoring {
 public:
  class Turn {
   public:
    Turn(UsersStoring& storing, std::int64_t user) : storing_(storing), user_(user) {
      std::lock_guard lock(storing_.mutex_);
      taken_ = storing_.users_.insert(user_).second;
    }
    ~Turn() {
      if (!taken_) return;
      std::lock_guard lock(storing_.mutex_);
      storing_.users_.erase(user_);
    }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    bool taken() const { return taken_; }

   private:
    UsersStoring& storing_;
    const std::int64_t user_;
    bool taken_ = false;
  };

 private:
  std::mutex mutex_;
  std::set<std::int64_t> users_;
};

// Writes the three photos beside the stored ones (without the database's lock), then, under
// it, saves the record and gives the photos their names. Only when every one is safely on
// disk and the record is saved do they take the stored names, so a failure part-way leaves
// the earlier submission whole.
ApiReply storeCertificate(ServerContext& server, const UploadedFiles& files, const Submission& s, std::int64_t user,
                          std::int64_t nowMs) {
  const std::string folder = server.uploadDir + "/" + std::to_string(user);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  ::chmod(server.uploadDir.c_str(), 0700);
  ::chmod(folder.c_str(), 0700);
  auto staged = [&](const char* fileName) { return folder + "/" + fileName + ".staged"; };
  auto dropStaged = [&] {
    for (const auto& entry : kPhotoParts) ::unlink(staged(entry.second).c_str());
  };
  for (const auto& [part, fileName] : kPhotoParts) {
    if (!VerificationFiles::writePrivateFile(staged(fileName), files.at(part).content)) {
      dropStaged();
      server.log.error(kLog, "user " + std::to_string(user) + ": a certificate photo could not be stored");
      return ApiReply::error(500, "store_failed", "the photos could not be stored; nothing was changed");
    }
  }
  return VerificationFiles::record(
      server, "updateCertificate", user, nowMs,
      [&](OperationContext& c) {
        c.server.verifications.submit({user, s.realname, s.type, s.identifier, "waiting", nowMs}, nowMs);
        // The record is saved only if every photo takes its name (the reply's status decides
        // the commit): each stored photo stays reachable under a second name until all three
        // are in place, and comes back if one of them cannot be.
        auto previous = [&](const char* fileName) { return folder + "/" + fileName + ".previous"; };
        std::vector<std::pair<const char*, bool>> placed;  // file name, whether a stored one was kept
        bool allPlaced = true;
        for (const auto& entry : kPhotoParts) {
          const std::string finalName = folder + "/" + entry.second;
          ::unlink(previous(entry.second).c_str());
          const bool kept = ::link(finalName.c_str(), previous(entry.second).c_str()) == 0;
          if (::rename(staged(entry.second).c_str(), finalName.c_str()) != 0) {
            if (kept) ::unlink(previous(entry.second).c_str());
            allPlaced = false;
            break;
          }
          placed.emplace_back(entry.second, kept);
        }
        if (!allPlaced) {
          for (const auto& [fileName, kept] : placed) {
            const std::string finalName = folder + "/" + fileName;
            if (kept) ::rename(previous(fileName).c_str(), finalName.c_str());
            else ::unlink(finalName.c_str());
          }
          c.server.log.error(kLog, "user " + std::to_string(user) + ": a certificate photo could not take its name");
          return ApiReply::error(500, "store_failed", "the photos could not be stored; nothing was changed");
        }
        for (const auto& [fileName, kept] : placed) {
          if (kept) ::unlink(previous(fileName).c_str());
        }
        c.server.log.info(kLog, "user " + std::to_string(user) + " submitted a real-name certificate");
        return ApiReply::ok({{"certificate", VerificationOperations::certificateView(c.server, user)}});
      },
      dropStaged);
}

}  // namespace

json VerificationOperations::certificateView(ServerContext& server, std::int64_t userId) {
  auto record = server.verifications.certificate(userId);
  if (!record) return {{"user_id", userId}, {"status", "unapproved"}, {"status_description", statusDescription("")}};
  const char* description = typeDescription(record->credentialType);
  return {{"user_id", userId},
          {"realname", record->realname},
          {"credential_identifier", record->credentialIdentifier},
          {"credential_type_description", description ? description : ""},
          {"status", record->status},
          {"status_description", statusDescription(record->status)},
          {"credential_front_media", {{"url", VerificationFiles::certificatePhotoUrl(server, userId, "front")}}},
          {"credential_back_media", {{"url", VerificationFiles::certificatePhotoUrl(server, userId, "back")}}},
          {"credential_handhold_media", {{"url", VerificationFiles::certificatePhotoUrl(server, userId, "handhold")}}}};
}

json VerificationOperations::certificateExtra() {
  json types = json::array();
  for (const auto& t : kCredentialTypes) types.push_back({{"type", t.code}, {"type_description", t.description}});
  return {{"credential_types", types}};
}

bool VerificationOperations::setRealNameStatus(ServerContext& server, std::int64_t userId, const std::string& status,
                                               std::string* error) {
  if (!VerificationStore::isStatus(status)) {
    if (error) *error = "the state must be unapproved, waiting, approved or failed";
    return false;
  }
  if (!server.verifications.setStatus(userId, status, server.nowMs())) {
    if (error) *error = "user " + std::to_string(userId) + " has submitted no real-name certificate";
    return false;
  }
  server.log.info(kLog, "user " + std::to_string(userId) + ": real-name state set to " + status);
  return true;
}

void VerificationOperations::addTo(ApiRouter& router) {
  router.add("validateCertificate", Access::signedIn, [](OperationContext& c) {
    Submission s;
    if (auto refusal = readSubmission(c.params, &s)) return *refusal;
    return ApiReply::ok(json::object());
  });

  // The submission is checked under the database's lock; its photos are written and flushed
  // to disk after it (the reply's afterUnlock), and the lock is taken again, briefly, to keep
  // the record and give the photos their names.
  auto storing = std::make_shared<UsersStoring>();
  router.add("updateCertificate", Access::signedIn, [storing](OperationContext& c) {
    if (!c.files) return ApiReply::error(400, "not_multipart", "the certificate is sent as multipart/form-data");
    Submission s;
    if (auto refusal = readSubmission(c.params, &s)) return *refusal;
    for (const auto& [part, fileName] : kPhotoParts) {
      auto it = c.files->find(part);
      if (it == c.files->end() || it->second.content.empty()) {
        return ApiReply::error(400, "missing_photo", std::string("the photo \"") + part + "\" is missing");
      }
      if (!VerificationFiles::isJpeg(it->second.content)) {
        return ApiReply::error(400, "not_jpeg", std::string("the photo \"") + part + "\" is not a JPEG image");
      }
      if (it->second.content.size() > c.server.config.maxUploadBytes) {
        return ApiReply::error(413, "photo_too_large", std::string("the photo \"") + part + "\" is too large");
      }
    }
    if (c.server.uploadDir.empty()) return ApiReply::error(500, "no_upload_folder", "the server keeps no uploads");
    if (RateCounters(c.server.db).take("certificates", std::to_string(c.user()), kCertificatesPerHour, 1, c.nowMs) < 1) {
      return ApiReply::error(429, "too_many_certificates", "提交过于频繁，请稍后再试");
    }
    ApiReply reply;
    // The request, and so its files, outlives its afterUnlock.
    reply.afterUnlock = [&server = c.server, storing, files = c.files, s, user = c.user(), nowMs = c.nowMs] {
      UsersStoring::Turn turn(*storing, user);
      if (!turn.taken()) return ApiReply::error(503, "server_busy", "上一次提交仍在处理，请稍后再试");
      return storeCertificate(server, *files, s, user, nowMs);
    };
    return reply;
  });
}

}  // namespace kwlserver
