/*
 * Reads and changes the one certificate row a user may have. submit() writes the row and puts it
 * in "waiting", setStatus() then moves it to another state, and certificate() reads it back. The
 * row is keyed by user id, so no earlier submission is kept.
 */
#include "server/core/VerificationStore.h"

#include "server/core/Database.h"

namespace kwlserver {

std::optional<CertificateRecord> VerificationStore::certificate(std::int64_t userId) {
  auto row = db_.queryOne(
      "SELECT user_id, realname, credential_type, credential_identifier, status, updated_ms FROM certificates "
      "WHERE user_id = ?",
      {userId});
  if (!row) return std::nullopt;
  CertificateRecord r;
  // The indexes follow the column order of the SELECT above, so the two must change together.
  r.userId = row->integer(0);
  r.realname = row->text(1);
  r.credentialType = row->text(2);
  r.credentialIdentifier = row->text(3);
  r.status = row->text(4);
  r.updatedMs = row->integer(5);
  return r;
}

void VerificationStore::submit(const CertificateRecord& record, std::int64_t nowMs) {
  // `status` and `updatedMs` of the given record are not used: the state is set to 'waiting' and
  // the time to `nowMs`. A user who was "approved" and submits again is therefore back in
  // "waiting" with the new details.
  db_.run(
      "INSERT INTO certificates (user_id, realname, credential_type, credential_identifier, status, updated_ms) "
      "VALUES (?, ?, ?, ?, 'waiting', ?) ON CONFLICT(user_id) DO UPDATE SET realname = excluded.realname, "
      "credential_type = excluded.credential_type, credential_identifier = excluded.credential_identifier, "
      "status = 'waiting', updated_ms = excluded.updated_ms",
      {record.userId, record.realname, record.credentialType, record.credentialIdentifier, nowMs});
}

bool VerificationStore::setStatus(std::int64_t userId, const std::string& status, std::int64_t nowMs) {
  // An UPDATE that matches no row is not an error in SQL, so the row is looked up first to tell
  // the caller that there was nothing to change. `status` is stored as given; isStatus() is the
  // test for a known word.
  if (!certificate(userId)) return false;
  db_.run("UPDATE certificates SET status = ?, updated_ms = ? WHERE user_id = ?", {status, nowMs, userId});
  return true;
}

bool VerificationStore::isStatus(const std::string& status) {
  return status == "unapproved" || status == "waiting" || status == "approved" || status == "failed";
}

}  // namespace kwlserver
