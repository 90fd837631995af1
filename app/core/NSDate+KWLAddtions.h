#pragma once
// How long ago a date was, for photo comments (which live less than a day).
// Main queue (texts come from the app language's table).
#include <optional>
#include <string>

#include "platform/foundation/Clock.h"

// Whole hours ("3小时前") when the time since the date, less whole days, is an hour or
// more; else minutes ("5分钟前", at least 1); nullopt for a date more than a minute ahead.
std::optional<std::string> kwl_timeAgo(foundation::WallTime date);
