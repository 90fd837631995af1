#pragma once
// The parameters the server's social sign-in and "/api/v4/bindOauth" take for a network's
// account: "site", the token fields and the network's user. A field without a value is
// left out and the others stay. Any thread.
#include "platform/foundation/Value.h"
#include "platform/services/SocialSdk.h"

foundation::Value kwl_siteParameters(const services::SocialAccount& account);
