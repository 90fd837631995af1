/*
 * Keeps at most one descriptor open and appends to it. createFile closes the previous file before
 * it opens the next, and a write without an open handle does nothing, so callers need not check
 * whether creation worked.
 */
#include "streaming/KWLFileWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/foundation/DataRoot.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"

KWLFileWriter::~KWLFileWriter() { closeFile(); }

void KWLFileWriter::createFile(const std::string& fileName) {
  closeFile();
  _filePath = foundation::joinPath(foundation::DataRoot::shared().documents(), fileName);
  // A missing old file (ENOENT) is the normal first run, not a failure.
  if (::unlink(_filePath.c_str()) != 0 && errno != ENOENT) {
    foundation::logWarning("KWLFileWriter", "the old file cannot be removed; nothing is written");
    return;
  }
  _fileHandle = ::open(_filePath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (_fileHandle < 0) std::printf("file is not writable\n");
}

void KWLFileWriter::writeFile(const std::uint8_t* bytes, std::int32_t size) {
  if (_fileHandle < 0 || !bytes || size <= 0) return;
  if (::lseek(_fileHandle, 0, SEEK_END) < 0) return;
  std::size_t done = 0;
  while (done < static_cast<std::size_t>(size)) {
    const ssize_t n = ::write(_fileHandle, bytes + done, static_cast<std::size_t>(size) - done);
    // A signal may interrupt the write before any byte is taken; the same remainder is tried
    // again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      foundation::logWarning("KWLFileWriter", "write failed; the rest of the bytes are dropped");
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

void KWLFileWriter::writeDataToFile(const std::vector<std::uint8_t>& data) {
  // writeFile takes a 32-bit size, so larger data is refused whole rather than cut.
  if (data.size() > static_cast<std::size_t>(INT32_MAX)) return;
  writeFile(data.data(), static_cast<std::int32_t>(data.size()));
}

void KWLFileWriter::closeFile() {
  if (_fileHandle >= 0) ::close(_fileHandle);
  _fileHandle = -1;
}
