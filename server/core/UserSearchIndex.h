#pragma once
// The index behind user search: each user's name and station number (slug) folded for
// matching (ASCII letters to lower case, the full-width forms of ASCII and the ideographic
// space to their ASCII forms, Latin-1, Greek and Cyrillic capitals to small ones; Chinese
// and everything else as is) in the table user_search, with a trigram full-text index
// (user_search_fts) over it. A search first reads the newest few thousand users, which
// fills the page of a common text at once; otherwise a query of three characters or more is
// answered by the trigram index and a shorter one by a scan of the folded texts, newest
// users first, of at most 20,000 users a page (a page that found less there still names the
// next one, which goes on below them). The query text is bound as a parameter and matched literally:
// '%', '_' and quotes are ordinary characters.
//
// The store keeps a user's row up to date when the user is made or renamed; reindexMissing()
// adds the rows of users that predate the index. Callers hold the database's mutex or
// read on a snapshot.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/core/ListPage.h"

namespace kwlserver {

class Database;

class UserSearchIndex {
 public:
  explicit UserSearchIndex(Database& db) : db_(db) {}

  // The folded form of UTF-8 text (invalid bytes are kept as they are).
  static std::string fold(const std::string& text);
  // What a search looks for: the folded text without white space at either end (the
  // ideographic space included); nullopt for a blank text or one over 200 bytes, which no
  // name or station number can hold.
  static std::optional<std::string> queryText(const std::string& text);

  void reindex(std::int64_t userId, const std::string& username, const std::optional<std::string>& slug);
  // Indexes every user without a row; returns how many were added.
  std::int64_t reindexMissing();
  // A page of the users whose name or slug contains queryText(`text`), newest first; none
  // for a text queryText refuses.
  IdPage search(const std::string& text, const PageStart& start);

 private:
  Database& db_;
};

}  // namespace kwlserver
