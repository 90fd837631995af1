#pragma once
// What screens show of the verification state (texts in the app language, the theme's
// colours) and the checks before a broadcast. Main queue only.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/ui/Color.h"

class KWLAccAuthenticationModel;

std::string kwl_authPhoneNumberDisplayStr(const KWLAccAuthenticationModel& model);
std::string kwl_authRealNameDisplayStr(const KWLAccAuthenticationModel& model);
std::string kwl_authVIPDisplayStr(const KWLAccAuthenticationModel& model);
std::string kwl_authVideoDisplayStr(const KWLAccAuthenticationModel& model);
// The theme's title colour for a passed verification, its red otherwise.
ui::Color kwl_colorWithAuthStatus(bool authenticated);

// Calls `handle` once with (may broadcast, message, detail, code): the avatar (code 2), the
// video certificate (4), a bound Alipay account (1) and the real name (5) are checked in
// that order; the code and message are the last failing check's, the detail lists every
// failing check after the avatar on a line of its own.
void kwl_canBroadcastHandle(
    const KWLAccAuthenticationModel& model,
    const std::function<void(bool, std::optional<std::string>, std::optional<std::string>, std::int64_t)>& handle);
