#pragma once
// Files. Any thread. Errors come back as values that name the path.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/foundation/Error.h"

namespace foundation {

// The whole file; an error when it cannot be read.
Result<std::string> readFile(const std::string& path);
// The whole file when it holds at most `maxBytes`; an error naming the bound when it holds
// more (reading stops one byte past the bound, so an endless file such as /dev/zero costs
// no more than that).
Result<std::string> readFile(const std::string& path, std::size_t maxBytes);
// Writes a temporary file beside `path`, flushes it, and renames it over `path`, so that
// an interrupted write never leaves a truncated file. `mode` is applied before the rename.
Status writeFileAtomically(const std::string& path, std::string_view bytes, unsigned mode = 0644);
// Creates the folder and its parents; fails with a message naming the path.
Status createDirectories(const std::string& path);
// Moves a damaged file aside to "<path>.corrupt-<n>" and returns the new name (or empty).
std::string moveAside(const std::string& path);
bool fileExists(const std::string& path);
// Bytes held by the regular files under `path` (0 for a missing folder).
std::uint64_t directorySize(const std::string& path);
// Removes `path` and everything below it; a missing path is success.
Status removeRecursively(const std::string& path);
std::string joinPath(std::string_view a, std::string_view b);

}  // namespace foundation
