#pragma once
// Reading URL queries, and the store page of the running app. Any thread.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/KWLQueryItem.h"

// The query items in order: the query (after "?", before "#") split at every "&", each
// piece split at every "=", key = first part, value = last part ("a=b=c" gives a and c;
// "a" gives a and a). No percent-decoding. nullopt when the URL has no query.
std::optional<std::vector<KWLQueryItem>> kwl_parseQueryItems(std::string_view url);
// The value of the first item with this key; the empty text when there is none.
std::string kwl_queryValueForKey(std::string_view url, std::string_view key);
// The store page of the running variant (nullopt when its identifier is not configured).
std::optional<std::string> kwl_brimcastItunesURL();
// "itms-apps://itunes.apple.com/app/id" followed by the identifier.
std::string kwl_itunesURLForItunesID(std::string_view itunesID);
