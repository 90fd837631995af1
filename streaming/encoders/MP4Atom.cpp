/*
 * Walks the nested atoms of an MP4 file. Opening a file gives a root atom spanning all of it, and
 * each atom hands out its children one by one through a cursor relative to its own payload. All
 * atoms of a file share one handle, closed when the last of them goes; since they also share its
 * position, every read seeks first and reads must not overlap between threads.
 */
#include "streaming/encoders/MP4Atom.h"

#include <sys/stat.h>

#include <algorithm>

MP4Atom::MP4Atom(std::int64_t offset, std::int64_t length, std::uint32_t type, std::shared_ptr<std::FILE> file)
    : file_(std::move(file)), offset_(offset), length_(length), type_(type) {
  // Taken once here, so bytes appended later stay out of reach of this atom.
  struct stat info {};
  if (file_ && fstat(fileno(file_.get()), &info) == 0) fileSize_ = info.st_size;
}

std::shared_ptr<MP4Atom> MP4Atom::atomAt(std::int64_t offset, std::int64_t size, std::uint32_t type,
                                         std::shared_ptr<std::FILE> file) {
  return std::shared_ptr<MP4Atom>(new MP4Atom(offset, size, type, std::move(file)));
}

std::shared_ptr<MP4Atom> MP4Atom::openFile(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return nullptr;
  std::shared_ptr<std::FILE> file(f, [](std::FILE* p) { std::fclose(p); });
  if (fseeko(f, 0, SEEK_END) != 0) return nullptr;
  const std::int64_t size = ftello(f);
  return atomAt(0, size, fourCC("file"), std::move(file));
}

std::vector<std::uint8_t> MP4Atom::readAt(std::int64_t position, std::size_t count) const {
  // Compares by subtraction, so a huge position cannot overflow a sum.
  if (!file_ || position < 0 || offset_ < 0 || position > fileSize_ - offset_) return {};
  const std::int64_t available = fileSize_ - offset_ - position;
  // Clipped at the end of the file, not of this atom; callers must check how many bytes came back.
  count = static_cast<std::size_t>(std::min<std::uint64_t>(count, static_cast<std::uint64_t>(available)));
  if (count == 0 || fseeko(file_.get(), offset_ + position, SEEK_SET) != 0) return {};
  std::vector<std::uint8_t> bytes(count);
  bytes.resize(std::fread(bytes.data(), 1, count, file_.get()));
  return bytes;
}

std::shared_ptr<MP4Atom> MP4Atom::nextChild() {
  if (nextChild_ > length_ - 8) return nullptr;
  const auto head = readAt(nextChild_, 8);
  if (head.size() < 8) return nullptr;
  auto be32 = [](const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
  };
  std::int64_t size = be32(head.data());
  const std::uint32_t type = be32(head.data() + 4);
  std::int64_t headerLength = 8;
  // Size 1 means that a 64-bit size follows the type, making the header 16 bytes.
  if (size == 1) {
    const auto large = readAt(nextChild_ + 8, 8);
    if (large.size() < 8) return nullptr;
    const std::uint64_t big = static_cast<std::uint64_t>(be32(large.data())) << 32 | be32(large.data() + 4);
    // A size past the parent's end (a value above the signed range included) is refused
    // before it takes part in any sum.
    if (big > static_cast<std::uint64_t>(length_ - nextChild_)) return nullptr;
    size = static_cast<std::int64_t>(big);
    headerLength = 16;
  } else if (size == 0) {
    // Size 0 means the atom runs to its parent's end.
    size = length_ - nextChild_;
  }
  // A "uuid" atom carries a 16-byte extended type before its payload.
  if (type == fourCC("uuid")) headerLength += 16;
  if (size < headerLength || size > length_ - nextChild_) return nullptr;
  // With offset_ 8, the cursor at 0 and a plain 24-byte child, the payload starts at 16 and is 16
  // bytes long; the cursor moves to 24. The size is at least the header's, so the cursor always
  // advances.
  auto child = atomAt(offset_ + nextChild_ + headerLength, size - headerLength, type, file_);
  nextChild_ += size;
  return child;
}

std::shared_ptr<MP4Atom> MP4Atom::childOfType(std::uint32_t type, std::int64_t startAt) {
  // The cursor ends up just past a match, so nextChild carries on from there; a malformed child
  // ends the search like the end of the atom.
  setChildOffset(startAt);
  for (auto child = nextChild(); child; child = nextChild()) {
    if (child->type() == type) return child;
  }
  return nullptr;
}
