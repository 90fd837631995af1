#pragma once
// The database schema and its migrations. The file's PRAGMA user_version is the number of
// steps applied; opening runs the missing steps in order, each in one transaction, and
// refuses a file written by a newer server. A later change adds a step at the end and
// never edits an applied one. Called once at start, before any request.
#include <string>

namespace kwlserver {

class Database;

class Schema {
 public:
  // The version this server writes.
  static int currentVersion();
  // Brings the file to currentVersion(); false with `error` when it is newer or a step fails.
  static bool migrate(Database& db, std::string* error);
  // Brings the file to `version` (at most currentVersion()): a file of an older server, as
  // its tests make one.
  static bool migrateTo(Database& db, int version, std::string* error);
};

}  // namespace kwlserver
