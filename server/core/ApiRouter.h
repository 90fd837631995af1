#pragma once
// The API's front door: POST /api/v4/<operation>. A request reaches it only once the HTTP
// front has a worker for it; when every worker is busy and the front's queue is full, the
// front answers at once with HTTP 503, Retry-After and the "server_busy" envelope
// (server/http/HttpFront.h). Each request then passes, in this order, the body cap (HTTP
// 413), the operation's name (404 for an unknown one, logged by name), the signature (403:
// missing, stale or wrong), the JSON body (400 when malformed or not an object) and, for an
// operation that needs a user, the session (HTTP 401, and only here: a missing, unknown or
// expired "session_key"; an operation marked as acting (markActing) then answers HTTP 403
// "account_banned" to an account that is banned). A multipart/form-data request (uploads) has
// its own, larger cap; its text parts stand for the JSON body (400 "bad_text" for one that is
// not UTF-8) and its files are handed to the operation. A next page's "after" cursor must be one
// this server sealed for the same list (400 otherwise; server/core/ListCursor.h). The operation then
// runs in one database transaction, rolled back when it fails; its afterCommit work runs once the
// transaction is committed, its afterRollback work otherwise. Every refusal
// is an error envelope; nothing a client sends can stop the server.
// What an operation must wait for from another program (ApiReply::afterUnlock) runs after its
// commit, without the database's lock, and gives the answer.
//
// An operation marked as reading (markReading) first runs on a read-only snapshot of the
// database, beside other readings and without the database's lock; should it come to a
// write, that attempt changes nothing and the whole operation runs again as a writer.
//
// A writing operation's call (other than an upload) is first tried on a snapshot too, up to
// its first write: a call that is refused before it writes anything (over its rate, a wrong
// parameter, a broadcast that has ended, ...) is answered from there, without a writer's
// turn, so that a flood of refused calls never holds the lock; any other call runs again as a
// writer, where it takes its rate and changes what it changes.
//
// Any other operation runs as a writer, holding the database's lock, in turns between
// clients (server/core/DatabaseTurns.h): a client's further requests wait for their turn here,
// not at the lock, and other clients' requests go between them. Its log line says how many
// turns went before it and how long it held the lock ("writer after N, held T ms").
//
// Threads: handle() from any thread; one writing operation runs at a time (the database's
// lock). add() and markReading() before the first request.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "server/core/ApiReply.h"
#include "server/core/DatabaseTurns.h"
#include "server/core/OperationContext.h"

namespace httplib {
class Server;
}

namespace kwlserver {

struct ServerContext;
struct OperationContext;

enum class Access {
  unknown = 0,
  open,      // answers anybody (sign-in, key-values)
  signedIn,  // needs a valid session_key
  // A picture upload: multipart only, sent by the clients without the request signature;
  // the session_key in the form decides as for signedIn.
  signedInUpload,
};

class ApiRouter {
 public:
  using Handler = std::function<ApiReply(OperationContext&)>;

  // What the HTTP layer hands over of one request.
  struct Request {
    std::string operation;  // the last path segment
    std::string path;       // the decoded path that was signed
    std::string body;
    std::string contentType;
    std::string remoteAddr;
    std::optional<std::string> timestamp;
    std::optional<std::string> signature;
    std::string appIdentifier;
    int page = 1;
    std::optional<std::string> after;  // the "after" query item, as sent
    // A multipart request: its text parts (they stand for the JSON body) and file parts.
    bool multipart = false;
    std::map<std::string, std::string> formFields;
    UploadedFiles files;
  };

  explicit ApiRouter(ServerContext& server);

  // The operation is held to its row of the share table (server/core/OperationShares.h): a
  // writing one runs only within its caller's rate.
  void add(const std::string& operation, Access access, Handler handler);
  // The added operation normally only reads the database and changes nothing outside it.
  void markReading(const std::string& operation);
  // The added operation acts toward others (broadcasts, comments, messages, gifts): a
  // banned account may not call it.
  void markActing(const std::string& operation);
  bool has(const std::string& operation) const;
  std::vector<std::string> operations() const;
  // The added operations without a row in the share table; the server does not start while
  // there is one.
  std::vector<std::string> undeclared() const;

  ApiReply handle(const Request& request);

  // Routes POST /api/v4/<operation> of `server` here, with the body cap and error
  // envelopes for what the HTTP layer itself refuses.
  void mount(httplib::Server& server);

 private:
  struct Entry {
    Access access = Access::unknown;
    Handler handler;
    bool reading = false;
    bool acting = false;
    bool writing = false;  // its share says it writes
  };
  // How a request used the writer's lock: the turns of others before its own, and how long it held it.
  struct WriterUse {
    std::uint64_t turnsBefore = 0;
    double heldMs = 0;
  };
  ApiReply run(const Request& request, const Entry& entry, std::int64_t nowMs, std::optional<std::int64_t>* user,
               std::optional<WriterUse>* writer);
  // Whose turn a writing request takes: its address and, when its session names one, its user.
  DatabaseTurns::Client clientOf(const Request& request, const Entry& entry, const nlohmann::json& params,
                                 std::int64_t nowMs);
  // Where answer() runs the operation.
  enum class Pass {
    unknown = 0,
    writer,    // in one transaction, committed when it succeeds (the caller holds the lock)
    reader,    // on this thread's reading snapshot: its answer stands
    refusals,  // on this thread's reading snapshot: only a refusal's answer stands
  };
  // The refusal a writing call meets on a snapshot before its first write; none when it
  // comes to a write or succeeds (it then runs as a writer).
  std::optional<ApiReply> refusedOnSnapshot(const Request& request, const Entry& entry, const nlohmann::json& params,
                                            std::int64_t nowMs, std::optional<std::int64_t>* user);
  // The error answer, logged, to an operation that threw.
  ApiReply failed(const Request& request, const std::exception& e);
  // The session check and the operation.
  ApiReply answer(const Request& request, const Entry& entry, const nlohmann::json& params, std::int64_t nowMs,
                  std::optional<std::int64_t>* user, Pass pass);

  ServerContext& server_;
  std::map<std::string, Entry> operations_;
  DatabaseTurns turns_;
};

}  // namespace kwlserver
