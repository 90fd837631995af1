/*
 * Rebuilds the URL piece by piece, copying only the parts that may be logged.
 */
#include "broadcast/KWLPushURLRedaction.h"

std::string KWLRedactedPushURL(std::string_view url) {
  std::string_view rest = url;
  std::string out;
  const auto scheme = rest.find("://");
  if (scheme != std::string_view::npos) {
    out.append(rest.substr(0, scheme + 3));
    rest.remove_prefix(scheme + 3);
  }
  // The query is cut off first, so that a slash or @ inside it cannot be mistaken for part of the
  // address.
  const auto query = rest.find_first_of("?#");
  std::string_view beforeQuery = rest.substr(0, query);
  const auto pathStart = beforeQuery.find('/');
  std::string_view authority = beforeQuery.substr(0, pathStart);
  // Searches from the end: in a@b@host, only host remains.
  const auto at = authority.rfind('@');
  if (at != std::string_view::npos) authority.remove_prefix(at + 1);
  out.append(authority);
  if (pathStart != std::string_view::npos) out.append(beforeQuery.substr(pathStart));
  if (query != std::string_view::npos) out.append("?<redacted>");
  return out;
}
