#pragma once
// Looking up a host name's addresses with the system resolver (getaddrinfo), in the order
// it ranks them, each address once. A literal comes back as itself without a query.
//
// Threads: any thread. The call blocks while the resolver works, so keep it off the main
// queue in production.
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/net/IpAddress.h"

namespace net {

// Error domain of failed lookups; the code is getaddrinfo's (EAI_NONAME, ...), the message
// its gai_strerror text.
inline constexpr const char* kHostLookupErrorDomain = "net.lookup";

// The host's addresses of `family`, or of both families for Unknown. A name without an
// address of that family fails (EAI_NONAME, EAI_NODATA or EAI_ADDRFAMILY).
foundation::Result<std::vector<IpAddress>> lookUpHost(const std::string& hostName,
                                                      IpFamily family = IpFamily::Unknown);

}  // namespace net
