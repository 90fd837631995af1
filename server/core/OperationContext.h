#pragma once
// One API request as an operation sees it: the parsed parameters, the signed-in user (set
// for every operation that needs one), the time of the request and the page asked for.
// Used on the request's thread while the database's lock is held.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kwlserver {

struct ServerContext;

// Items on one page of a list.
inline constexpr int kPageSize = 20;

// One file part of a multipart request.
struct UploadedFile {
  std::string fileName;
  std::string contentType;
  std::string content;
};
using UploadedFiles = std::map<std::string, UploadedFile>;  // by part name

struct OperationContext {
  ServerContext& server;
  std::string operation;
  const nlohmann::json& params;
  std::optional<std::int64_t> userId;
  std::int64_t nowMs = 0;
  std::string remoteAddr;
  int page = 1;  // from the "page" query item of a next URL
  // The file parts of a multipart request (its text parts are in `params`); null otherwise.
  const UploadedFiles* files = nullptr;
  // From the "after" query item of a next URL: the sort values of the last entry of the page
  // before (server/core/ListPage.h); none on a first page and in the older "page" form.
  std::optional<std::vector<std::int64_t>> after;

  // Work outside the database that must follow its outcome: run once the operation's changes
  // are committed (removing files the changes no longer name), or once they are rolled back
  // or the operation failed (removing files they would have named).
  std::vector<std::function<void()>> afterCommit;
  std::vector<std::function<void()>> afterRollback;

  // The signed-in user; only for operations that require one.
  std::int64_t user() const { return *userId; }
  int offset() const { return (page - 1) * kPageSize; }
};

}  // namespace kwlserver
