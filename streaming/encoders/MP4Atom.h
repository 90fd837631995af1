#pragma once
// One atom (box) of a QuickTime or MP4 file on disk, and the walk over its children.
// Atoms of one file share its handle. One thread at a time per file.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class MP4Atom {
 public:
  static constexpr std::uint32_t fourCC(const char (&s)[5]) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(s[0])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[3]));
  }

  // atomAt:size:type:inFile:
  static std::shared_ptr<MP4Atom> atomAt(std::int64_t offset, std::int64_t size, std::uint32_t type,
                                         std::shared_ptr<std::FILE> file);
  // The whole file as a root atom of pseudo-type "file"; nullptr when it cannot be opened.
  static std::shared_ptr<MP4Atom> openFile(const std::string& path);

  // Up to `count` bytes from `position` of the payload (fewer at the end of the file). No
  // more than the file holds is ever allocated, whatever a header claims.
  std::vector<std::uint8_t> readAt(std::int64_t position, std::size_t count) const;
  void setChildOffset(std::int64_t position) { nextChild_ = position; }
  // The next child atom, or nullptr at the end, on a short header or an overlong size.
  std::shared_ptr<MP4Atom> nextChild();
  std::shared_ptr<MP4Atom> childOfType(std::uint32_t type, std::int64_t startAt);

  std::int64_t offset() const { return offset_; }
  std::int64_t length() const { return length_; }
  std::uint32_t type() const { return type_; }

 private:
  MP4Atom(std::int64_t offset, std::int64_t length, std::uint32_t type, std::shared_ptr<std::FILE> file);
  std::shared_ptr<std::FILE> file_;
  std::int64_t offset_;
  std::int64_t length_;
  std::uint32_t type_;
  std::int64_t nextChild_ = 0;
  std::int64_t fileSize_ = 0;  // the file's real size when the atom was made
};
