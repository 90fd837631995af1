/*
 * Carries a request from the HTTP layer to an operation's handler and the reply back. mount copies
 * what httplib received into a Request, handle checks size, name and signature, run reads the
 * parameters and chooses the passes, and answer checks the session and calls the handler. One call
 * may reach its handler twice, first on a snapshot and then as a writer, so effects outside the
 * database belong in the context's afterCommit or afterRollback work. The table of operations is
 * read without a lock, so it has to be complete before requests arrive.
 */
#include "server/core/ApiRouter.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>

#include "server/core/BoundedJson.h"
#include "server/core/Database.h"
#include "server/core/ListCursor.h"
#include "server/core/LogHold.h"
#include "server/core/ListPage.h"
#include "server/core/OperationContext.h"
#include "server/core/OperationShares.h"
#include "server/core/Params.h"
#include "server/core/RequestSignature.h"
#include "server/core/ServerContext.h"
#include "server/core/ServerLog.h"
#include "server/core/SocialStore.h"

namespace kwlserver {

using nlohmann::json;

namespace {

constexpr const char* kLog = "api";
// Used only to word the 404 answer; the route in mount spells the path out again, so both change
// together.
constexpr const char* kPrefix = "/api/v4/";

bool isOperationName(const std::string& name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

// Keeps a header that was not sent (no value) apart from one sent empty.
std::optional<std::string> header(const httplib::Request& req, const char* name) {
  if (!req.has_header(name)) return std::nullopt;
  return req.get_header_value(name);
}

// Whatever is not 1 to 6 digits counts as page 1, and so does "0"; "12" gives 12. The length test
// comes before stoi, which would throw on a number too large for an int.
int pageOf(const httplib::Request& req) {
  if (!req.has_param("page")) return 1;
  const std::string text = req.get_param_value("page");
  if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) return 1;
  return std::max(1, std::stoi(text));
}

void send(httplib::Response& res, const ApiReply& reply) {
  res.status = reply.status;
  res.set_content(reply.body, "application/json");
}

}  // namespace

// The turns are built on the database's own mutex, so holding a turn is holding the database's
// lock.
ApiRouter::ApiRouter(ServerContext& server) : server_(server), turns_(server.db.mutex()) {}

void ApiRouter::add(const std::string& operation, Access access, Handler handler) {
  // The wrapper below keeps this pointer, so the share's row must live as long as the router.
  const OperationShare* share = OperationShares::find(operation);
  if (share && share->use == OperationUse::writing) {
    // The rate is taken in the operation's transaction, before it runs: a refused call
    // changes nothing, and one that fails takes nothing of the rate.
    handler = [share, inner = std::move(handler)](OperationContext& c) {
      if (auto refused = OperationShares::admit(c, *share)) return *refused;
      return inner(c);
    };
  }
  Entry entry{access, std::move(handler)};
  entry.writing = share && share->use == OperationUse::writing;
  // Adding a name again replaces its entry, and the reading and acting marks set on the old one
  // are lost.
  operations_[operation] = std::move(entry);
}

std::vector<std::string> ApiRouter::undeclared() const { return OperationShares::undeclared(operations()); }

// A name that has not been added is passed over silently, so the mark has to come after add().
void ApiRouter::markReading(const std::string& operation) {
  const auto it = operations_.find(operation);
  if (it != operations_.end()) it->second.reading = true;
}

void ApiRouter::markActing(const std::string& operation) {
  const auto it = operations_.find(operation);
  if (it != operations_.end()) it->second.acting = true;
}

bool ApiRouter::has(const std::string& operation) const { return operations_.count(operation) > 0; }

std::vector<std::string> ApiRouter::operations() const {
  std::vector<std::string> names;
  // The names come out sorted, as the map keeps them.
  for (const auto& [name, entry] : operations_) names.push_back(name);
  return names;
}

ApiReply ApiRouter::handle(const Request& request) {
  // A steady clock, so that a change of the system time cannot distort the logged duration.
  const auto started = std::chrono::steady_clock::now();
  std::optional<std::int64_t> user;
  std::optional<WriterUse> writer;
  ApiReply reply;
  const auto it = operations_.find(request.operation);
  // Tested ahead of the name and the signature, so an oversized body is refused before any work is
  // spent on it.
  if (!request.multipart && request.body.size() > server_.config.maxBodyBytes) {
    // Only uploads may use the larger cap the HTTP layer applies.
    server_.log.warning(kLog, "refused a body over " + std::to_string(server_.config.maxBodyBytes) + " bytes to " +
                                  request.path.substr(0, 120));
    reply = ApiReply::error(413, "body_too_large",
                            "the body is larger than " + std::to_string(server_.config.maxBodyBytes) + " bytes");
  } else if (it == operations_.end()) {
    server_.log.warning(kLog, "unknown operation \"" + request.operation.substr(0, 80) + "\" from " + request.remoteAddr);
    reply = ApiReply::error(404, "unknown_operation", "unknown operation: " + request.operation.substr(0, 80));
  } else {
    // Read once for the whole request: the signature, the session and each pass of the handler see
    // the same time, even when the call waited long for its turn.
    const std::int64_t nowMs = server_.nowMs();
    SignedRequest signedRequest;
    signedRequest.path = request.path;
    signedRequest.body = request.body;
    signedRequest.multipart = request.multipart || request.contentType.rfind("multipart/form-data", 0) == 0;
    if (request.timestamp) signedRequest.timestamp = *request.timestamp;
    if (request.signature) signedRequest.signature = *request.signature;
    const bool unsignedUpload = it->second.access == Access::signedInUpload;
    // An upload is taken as valid without a check, which leaves the session_key in its form to
    // decide in answer(). The times are compared in seconds, hence the division.
    const SignatureVerdict verdict =
        unsignedUpload ? SignatureVerdict::valid
                       : RequestSignature::check(signedRequest, server_.config.signingKeyFor(request.appIdentifier),
                                                 nowMs / 1000, server_.config.clockSkewSeconds);
    // Comes first because an upload's verdict is already valid: without this test a plain body
    // could reach the operation unsigned.
    if (unsignedUpload && !request.multipart) {
      reply = ApiReply::error(400, "not_multipart", "the picture is sent as multipart/form-data");
    } else if (verdict != SignatureVerdict::valid) {
      reply = ApiReply::error(403, verdict == SignatureVerdict::stale ? "stale_timestamp" : "bad_signature",
                              RequestSignature::describe(verdict));
    } else {
      reply = run(request, it->second, nowMs, &user, &writer);
    }
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  // Gives a line such as "name -> 401 unauthorized 3 ms", or "name -> 200 (user 7) 12 ms writer
  // after 2, held 3.4 ms". The first duration includes the wait for the turn, the second does not.
  std::string line = request.operation.substr(0, 80) + " -> " + std::to_string(reply.status);
  if (!reply.errorCode.empty()) line += " " + reply.errorCode;
  if (user) line += " (user " + std::to_string(*user) + ")";
  line += " " + std::to_string(ms) + " ms";
  // Set only when the call took a writer's turn; one answered from a snapshot or refused earlier
  // has no such part.
  if (writer) {
    char held[32];
    std::snprintf(held, sizeof held, "%.1f", writer->heldMs);
    line += " writer after " + std::to_string(writer->turnsBefore) + ", held " + held + " ms";
  }
  server_.log.info(kLog, line);
  return reply;
}

DatabaseTurns::Client ApiRouter::clientOf(const Request& request, const Entry& entry, const json& params,
                                          std::int64_t nowMs) {
  // The address alone is the fallback for each early return. A missing or malformed session_key is
  // not refused here; answer() does that with a 401.
  DatabaseTurns::Client client{request.remoteAddr, std::nullopt};
  if (entry.access != Access::signedIn && entry.access != Access::signedInUpload) return client;
  const auto key = params.find("session_key");
  if (key == params.end() || !key->is_string()) return client;
  try {
    // On a snapshot: the session's row is read without the lock whose turn it decides.
    Database::Reading reading(server_.db);
    // Without an active snapshot the user is left out, rather than read from the database without
    // its lock.
    if (reading.active()) client.user = server_.sessions.userFor(key->get<std::string>(), nowMs);
  } catch (const std::exception&) {
    // Counted by its address alone; the operation meets the same fault and answers it.
  }
  return client;
}

ApiReply ApiRouter::run(const Request& request, const Entry& entry, std::int64_t nowMs,
                        std::optional<std::int64_t>* user, std::optional<WriterUse>* writer) {
  // Stays an empty object when the body is blank, so an operation without parameters can be called
  // without sending "{}".
  json params = json::object();
  if (request.multipart) {
    // Checked here, as a JSON body's texts are by its parser: no operation may store, or
    // fail to write back, a text that is not UTF-8.
    for (const auto& [name, value] : request.formFields) {
      if (!Params::isUtf8(name) || !Params::isUtf8(value)) {
        // The name is quoted only when it is itself UTF-8. The cut at 64 bytes may still split a
        // character, which the envelope's dump then replaces.
        return ApiReply::error(400, "bad_text",
                               Params::isUtf8(name) ? "the field \"" + name.substr(0, 64) + "\" is not UTF-8 text"
                                                    : std::string("a field name is not UTF-8 text"));
      }
      params[name] = value;
    }
  } else if (request.body.find_first_not_of(" \t\r\n") != std::string::npos) {
    BoundedJson::Failure why = BoundedJson::Failure::unknown;
    auto parsed = BoundedJson::parse(request.body, {}, &why);
    if (!parsed) return ApiReply::error(400, "malformed_json", "the body is " + BoundedJson::describe(why));
    params = std::move(*parsed);
  }
  // Catches bodies that are valid JSON but hold an array, a number or a text; the lookups by name
  // that follow need an object.
  if (!params.is_object()) return ApiReply::error(400, "malformed_json", "the body must be a JSON object");

  // The call goes on to the writer's part below when no snapshot is active or the handler comes to
  // a write; any other exception is answered at once. The snapshot ends with the try block, before
  // a turn is asked for.
  if (entry.reading) {
    try {
      Database::Reading reading(server_.db);
      if (reading.active()) return answer(request, entry, params, nowMs, user, Pass::reader);
    } catch (const Database::NeedsWriter&) {
      // It came to a write: nothing was changed; the operation runs again as a writer.
      *user = std::nullopt;
    } catch (const std::exception& e) {
      return failed(request, e);
    }
  }
  // An operation marked as reading has already had its attempt on a snapshot, so it is not given a
  // second one.
  if (entry.writing && !entry.reading && !request.multipart) {
    if (auto refused = refusedOnSnapshot(request, entry, params, nowMs, user)) return std::move(*refused);
  }
  ApiReply reply;
  {
    // Waits here until the turn is granted. The parameters are parsed and the client is looked up
    // before that, so neither adds to the time the lock is held.
    DatabaseTurns::Turn turn(turns_, clientOf(request, entry, params, nowMs));
    *writer = WriterUse{turn.waitedTurns(), 0};
    // Until the lock is given back (this ends before the turn does).
    struct Held {
      // Refers into the caller's optional, which must not be reset while this object lives. As the
      // destructor does the measuring, the time is recorded on the error return too.
      WriterUse& use;
      std::chrono::steady_clock::time_point from = std::chrono::steady_clock::now();
      ~Held() { use.heldMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count(); }
    } held{**writer};
    try {
      reply = answer(request, entry, params, nowMs, user, Pass::writer);
    } catch (const std::exception& e) {
      return failed(request, e);
    }
  }
  // The turn ended with the block above, so the work that waits on another program runs without
  // the lock.
  if (!reply.afterUnlock) return reply;
  const auto then = std::move(reply.afterUnlock);
  try {
    // Only one such step is run: an afterUnlock set in the reply it returns is not followed.
    return then();
  } catch (const std::exception& e) {
    return failed(request, e);
  }
}

std::optional<ApiReply> ApiRouter::refusedOnSnapshot(const Request& request, const Entry& entry, const json& params,
                                                      std::int64_t nowMs, std::optional<std::int64_t>* user) {
  try {
    Database::Reading reading(server_.db);
    if (reading.active()) {
      // What the pass logs is written only when its answer stands: a call run again logs once.
      LogHold lines;
      ApiReply reply = answer(request, entry, params, nowMs, user, Pass::refusals);
      // Only a refusal that leaves nothing behind may stand. A success has stored nothing yet, a
      // reply with keepChanges has writes to keep, and afterUnlock must wait for a commit, so
      // these all go on to the writer.
      if (!(reply.status >= 200 && reply.status < 300) && !reply.keepChanges && !reply.afterUnlock) {
        lines.keep();
        return reply;
      }
    }
  } catch (const std::exception&) {
    // Database::NeedsWriter: it came to a write, and changed nothing. Any other fault the
    // writer meets again and answers.
  }
  *user = std::nullopt;
  // No value tells run() to repeat the call as a writer. The user is cleared first, as that pass
  // finds it again.
  return std::nullopt;
}

ApiReply ApiRouter::failed(const Request& request, const std::exception& e) {
  // The exception's own text goes to the log only; the client gets a general sentence and a code
  // that tells the two cases apart.
  if (dynamic_cast<const DatabaseError*>(&e)) {
    server_.log.error(kLog, request.operation + ": database error: " + e.what());
    return ApiReply::error(500, "database_error", "the server's database failed; nothing was changed");
  }
  server_.log.error(kLog, request.operation + ": " + e.what());
  return ApiReply::error(500, "internal_error", "the server failed to answer; nothing was changed");
}

ApiReply ApiRouter::answer(const Request& request, const Entry& entry, const json& params, std::int64_t nowMs,
                           std::optional<std::int64_t>* user, Pass pass) {
  // For an open operation *user stays empty and a session_key that was sent is not looked at, so
  // its handler must not count on a user.
  if (entry.access == Access::signedIn || entry.access == Access::signedInUpload) {
    auto key = params.find("session_key");
    if (key == params.end() || !key->is_string()) {
      return ApiReply::error(401, "unauthorized", "sign in first: no session_key");
    }
    *user = server_.sessions.userFor(key->get<std::string>(), nowMs);
    if (!*user) return ApiReply::error(401, "unauthorized", "the session has ended; sign in again");
    // Asked on every call and not only at sign-in, so a ban also holds for sessions that are
    // already open. Operations without the acting mark skip it.
    if (entry.acting && SocialStore(server_.db).isAccountBanned(**user)) {
      // The text says that this account has been banned.
      return ApiReply::error(403, "account_banned", "该账号已被封禁");
    }
  }
  // The files pointer is null unless the request is multipart, and otherwise points into the
  // request, so it must not be kept beyond the call.
  OperationContext context{server_, request.operation, params, *user, nowMs, request.remoteAddr, request.page,
                           request.multipart ? &request.files : nullptr, std::nullopt, {}, {}};
  if (request.after) {
    // The cursor is opened against the operation, the user and the parameters together, so one
    // handed out for another list is refused instead of giving a wrong position.
    context.after = ListCursor::open(server_.listCursorKey, ListCursor::listOf(request.operation, *user, params),
                                     *request.after);
    if (!context.after) return ApiReply::badParameter("\"after\" of the page path is not a position of this list");
  }
  auto settle = [](std::vector<std::function<void()>>& work) {
    // Runs the steps in the order they were added. A step must not add to the list being run, as
    // growing the vector would invalidate this loop.
    for (auto& step : work) step();
    work.clear();
  };
  try {
    if (pass == Pass::reader) {
      ApiReply reply = entry.handler(context);  // a snapshot: nothing to commit
      // A reader's answer is final, so its commit work runs even when that answer is a refusal.
      settle(context.afterCommit);
      return reply;
    }
    if (pass == Pass::refusals) {
      // A snapshot: nothing is kept of this pass, whatever it answers.
      ApiReply reply = entry.handler(context);
      // The afterCommit work is dropped: if the call succeeds, the writer's pass gathers it anew
      // and runs it once.
      settle(context.afterRollback);
      return reply;
    }
    // Opened after the session and cursor checks, so their refusals return without starting a
    // transaction.
    Database::Transaction transaction(server_.db);
    ApiReply reply = entry.handler(context);
    // A refused operation changes nothing (its partial writes roll back) unless it says so.
    if ((reply.status >= 200 && reply.status < 300) || reply.keepChanges) {
      // Committed before the steps run, so that they act only on what is already stored.
      transaction.commit();
      settle(context.afterCommit);
    } else {
      // These steps run while the uncommitted transaction is still open; it ends when this scope
      // does.
      settle(context.afterRollback);
    }
    return reply;
  } catch (...) {
    // Here the transaction is already gone, since leaving the try block destroyed it before this
    // handler began.
    settle(context.afterRollback);
    throw;
  }
}

void ApiRouter::mount(httplib::Server& http) {
  // JSON bodies are held to maxBodyBytes in run(); only uploads may be larger.
  http.set_payload_max_length(std::max(server_.config.maxBodyBytes, server_.config.maxUploadBytes));
  // The pattern takes exactly one path segment, so a deeper path matches no route and ends as a
  // 404 below.
  http.Post(R"(/api/v4/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
    Request request;
    request.operation = req.matches.size() > 1 ? req.matches[1].str() : std::string();
    // An ill-formed name is not refused here, only shortened; handle() answers 404 when the table
    // does not hold it.
    if (!isOperationName(request.operation)) request.operation = request.operation.substr(0, 64);
    request.path = req.path;
    request.body = req.body;
    request.contentType = req.get_header_value("Content-Type");
    request.remoteAddr = req.remote_addr;
    request.timestamp = header(req, kTimestampHeader);
    request.signature = header(req, kSignatureHeader);
    request.appIdentifier = req.get_header_value(kAppIdentifierHeader);
    request.page = pageOf(req);
    // An "after" that is present but empty still counts as a cursor and is checked as one.
    if (req.has_param("after")) request.after = req.get_param_value("after");
    if (req.is_multipart_form_data()) {
      request.multipart = true;
      for (const auto& [name, part] : req.files) {
        // A part without a file name is a form field and stands in for a JSON member; one with a
        // name is an upload. Of several parts with the same name, the last one read is kept.
        if (part.filename.empty()) {
          request.formFields[name] = part.content;
        } else {
          request.files[name] = UploadedFile{part.filename, part.content_type, part.content};
        }
      }
    }
    send(res, handle(request));
  });
  // Refusals of the HTTP layer (the body cap, unknown paths and methods) in the envelope.
  http.set_error_handler([this](const httplib::Request& req, httplib::Response& res) {
    // httplib calls this for every error status, those set by handle() included. A body means the
    // envelope is already written and must stay.
    if (!res.body.empty()) return;
    ApiReply reply;
    if (res.status == 413) {
      // An upload is held to the upload cap, any other body to the body cap: name the one
      // this request was measured against.
      const bool upload = req.get_header_value("Content-Type").rfind("multipart/form-data", 0) == 0;
      const std::size_t limit = upload ? server_.config.maxUploadBytes : server_.config.maxBodyBytes;
      server_.log.warning(kLog, std::string("refused ") + (upload ? "an upload" : "a body") + " over " +
                                    std::to_string(limit) + " bytes to " + req.path.substr(0, 120));
      reply = ApiReply::error(413, "body_too_large",
                              std::string(upload ? "the upload" : "the body") + " is larger than " +
                                  std::to_string(limit) + " bytes");
    } else if (res.status == 404) {
      // Only POST is routed, so a GET of an operation's path lands here; the text then names the
      // method instead of denying the path.
      const bool api = req.path.rfind(kPrefix, 0) == 0;
      reply = ApiReply::error(404, "not_found",
                              api ? "operations are sent with POST" : "no such path: " + req.path.substr(0, 120));
    } else {
      reply = ApiReply::error(res.status, "http_error", "the request was refused (HTTP " + std::to_string(res.status) + ")");
    }
    send(res, reply);
  });
  // Operations' exceptions are already answered in run(); this covers what is thrown outside it,
  // such as while the request is copied. Only the path is logged, not the exception.
  http.set_exception_handler([this](const httplib::Request& req, httplib::Response& res, std::exception_ptr) {
    server_.log.error(kLog, "a handler failed on " + req.path.substr(0, 120));
    send(res, ApiReply::error(500, "internal_error", "the server failed to answer"));
  });
}

}  // namespace kwlserver
