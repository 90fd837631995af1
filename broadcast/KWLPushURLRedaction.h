#pragma once
// The push URL carries the publishing credential (in its user part or its query), so it is
// written to logs and event records only through this: scheme, host, port and path stay,
// the user part is dropped and the query becomes "?<redacted>". Any thread.
#include <string>
#include <string_view>

std::string KWLRedactedPushURL(std::string_view url);
