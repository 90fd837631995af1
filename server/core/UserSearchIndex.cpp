#include "server/core/UserSearchIndex.h"

#include "server/core/Database.h"
#include "server/core/OperationContext.h"

namespace kwlserver {

namespace {

// How many of the newest users a search reads before it turns to the whole index.
constexpr std::int64_t kNewestWindow = 4096;
// The users whose texts one page of a short query reads at most.
constexpr std::int64_t kScanWindow = 20000;
// Longer than any name (30 characters) or station number can be: such a query finds nobody.
constexpr std::size_t kMaxQueryBytes = 200;

// Decodes one UTF-8 sequence at `i`; nullopt (and one byte consumed) for a bad one.
std::optional<char32_t> decode(const std::string& s, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  int length = 0;
  char32_t cp = 0;
  if (b0 < 0x80) {
    ++i;
    return b0;
  } else if ((b0 & 0xE0) == 0xC0) {
    length = 2, cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, cp = b0 & 0x07;
  } else {
    ++i;
    return std::nullopt;
  }
  if (i + static_cast<std::size_t>(length) > s.size()) {
    ++i;
    return std::nullopt;
  }
  for (int k = 1; k < length; ++k) {
    const unsigned char b = byte(i + static_cast<std::size_t>(k));
    if ((b & 0xC0) != 0x80) {
      ++i;
      return std::nullopt;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  i += static_cast<std::size_t>(length);
  return cp;
}

void encode(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

char32_t foldCodePoint(char32_t cp) {
  if (cp >= 0xFF01 && cp <= 0xFF5E) cp -= 0xFF01 - 0x21;  // full-width ASCII
  if (cp == 0x3000) return U' ';                           // ideographic space
  if (cp >= U'A' && cp <= U'Z') return cp + 32;
  if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) return cp + 32;  // Latin-1 capitals
  if (cp >= 0x391 && cp <= 0x3A9 && cp != 0x3A2) return cp + 32;  // Greek capitals
  if (cp >= 0x410 && cp <= 0x42F) return cp + 32;                 // Cyrillic capitals
  if (cp >= 0x400 && cp <= 0x40F) return cp + 80;
  return cp;
}

// White space at either end of a query (after folding, which makes the ideographic space
// an ASCII one): ASCII blanks, the no-break and other Unicode spaces, line separators.
bool isBlank(char32_t cp) {
  return cp == U' ' || (cp >= 0x09 && cp <= 0x0D) || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

std::size_t codePoints(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

// An FTS5 phrase holding `text` literally.
std::string phrase(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

}  // namespace

std::optional<std::string> UserSearchIndex::queryText(const std::string& text) {
  if (text.size() > kMaxQueryBytes) return std::nullopt;
  const std::string folded = fold(text);
  // Byte offsets of the first and past the last code point that is not blank.
  std::size_t begin = std::string::npos, end = 0, i = 0;
  while (i < folded.size()) {
    const std::size_t start = i;
    const auto cp = decode(folded, i);
    if (cp && isBlank(*cp)) continue;
    if (begin == std::string::npos) begin = start;
    end = i;
  }
  if (begin == std::string::npos) return std::nullopt;
  return folded.substr(begin, end - begin);
}

std::string UserSearchIndex::fold(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    if (auto cp = decode(text, i)) {
      encode(foldCodePoint(*cp), out);
    } else {
      out.append(text, start, i - start);
    }
  }
  return out;
}

void UserSearchIndex::reindex(std::int64_t userId, const std::string& username, const std::optional<std::string>& slug) {
  // An upsert, so the update trigger takes the old text out of the full-text index (a
  // REPLACE would not run the delete trigger).
  db_.run("INSERT INTO user_search (id, name, slug) VALUES (?, ?, ?) "
          "ON CONFLICT (id) DO UPDATE SET name = excluded.name, slug = excluded.slug",
          {userId, fold(username), fold(slug.value_or(""))});
}

std::int64_t UserSearchIndex::reindexMissing() {
  const auto rows = db_.query(
      "SELECT u.id, u.username, u.slug FROM users u LEFT JOIN user_search s ON s.id = u.id WHERE s.id IS NULL");
  for (const auto& row : rows) reindex(row.integer(0), row.text(1), row.optionalText(2));
  return static_cast<std::int64_t>(rows.size());
}

IdPage UserSearchIndex::search(const std::string& text, const PageStart& start) {
  const auto query = queryText(text);
  if (!query) return {};
  const std::string& folded = *query;
  // Newest first: the identifier is the whole order, and a later page starts below the last
  // one sent. Each query reads one more than a page (telling that a next page exists).
  static const ListOrder byId({{"id", true}});
  static const ListOrder byRowid({{"rowid", true}});
  // A common text fills its page among the newest users at once; those are exactly the
  // first matches of the whole list below the start (it is ordered newest first), so
  // nothing else is read.
  std::vector<SqlValue> params{folded, std::int64_t{kNewestWindow}};
  std::string sql = "SELECT id, id FROM (SELECT id, name, slug FROM user_search ORDER BY id DESC LIMIT ?2) "
                    "WHERE (instr(name, ?1) > 0 OR instr(slug, ?1) > 0)";
  sql += byId.after(start, &params);
  sql += byId.orderAndLimit(start, &params);
  std::vector<SqlRow> rows = db_.query(sql, params);
  if (rows.size() > static_cast<std::size_t>(kPageSize)) return byId.idPage(std::move(rows));
  if (codePoints(folded) >= 3 && folded.find('\0') == std::string::npos) {
    // (The full-text query parser ends a phrase at a NUL; such a text takes the scan below.)
    return byRowid.read(db_, "rowid", "FROM user_search_fts WHERE user_search_fts MATCH ?", {phrase(folded)}, start);
  }
  // A text of one or two characters no index holds: a page reads the texts of at most
  // kScanWindow users, newest first from its start; when they hold less than a page, the page
  // still names where the next begins (below the last user read), so no request reads all.
  params = {folded};
  const std::string window =
      "SELECT id, name, slug, ?1 AS q FROM user_search WHERE 1" + byId.after(start, &params) + " ORDER BY id DESC LIMIT ?";
  params.emplace_back(std::int64_t{kScanWindow});
  const std::size_t windowParams = params.size();
  sql = "SELECT id, id FROM (" + window + ") WHERE (instr(name, q) > 0 OR instr(slug, q) > 0)";
  sql += byId.orderAndLimit(start, &params);
  rows = db_.query(sql, params);
  IdPage page = byId.idPage(std::move(rows));
  if (page.next) return page;
  params.resize(windowParams);
  const auto read = db_.queryOne("SELECT MIN(id), COUNT(*) FROM (" + window + ")", params);
  if (read && read->integer(1) >= kScanWindow) page.next = ListPosition{read->integer(0)};
  return page;
}

}  // namespace kwlserver
