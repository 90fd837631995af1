#pragma once
// The text of the server's configuration file, read within a bound: the file is opened
// without waiting (a FIFO with no writer would hold the start for ever), must be a regular
// file (a directory, a device such as /dev/zero, a FIFO or a socket is refused by what it
// is), and is read no further than one byte past kMaxBytes. Every refusal names its real
// reason and the path. Any thread.
#include <cstddef>
#include <optional>
#include <string>

namespace kwlserver {

class ServerConfigFile {
 public:
  // A configuration is a short JSON text; no sound one comes near this.
  static constexpr std::size_t kMaxBytes = 1u << 20;

  // The file's text, or nullopt with `error` ("<path>: is a directory"…).
  static std::optional<std::string> read(const std::string& path, std::string* error,
                                         std::size_t maxBytes = kMaxBytes);
};

}  // namespace kwlserver
