#pragma once
// The name servers of the system resolver's configuration file (resolv.conf): the word
// after "nameserver" on each line that starts with it, as written, in file order. Whether
// an entry is a usable address is for the caller to judge.
//
// Threads: any thread. readNameServerEntries blocks while it reads the file.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace net {

inline constexpr const char* kResolverConfigurationPath = "/etc/resolv.conf";

// Over the file's text. Words are separated by spaces, tabs, carriage returns, vertical tabs
// and form feeds; a line whose first word is not "nameserver" (a comment, "search", a
// "nameserver" with nothing after it) gives nothing.
std::vector<std::string> nameServerEntries(std::string_view configuration);

// Over the file at `path`; nothing when it cannot be read.
std::optional<std::vector<std::string>> readNameServerEntries(const std::string& path = kResolverConfigurationPath);

}  // namespace net
