// The atom reader over a QuickTime or MP4 file the encoder wrote: any bytes as the file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "fuzz/FuzzCheck.h"
#include "streaming/encoders/MP4Atom.h"

namespace {

// Walks every child of `atom`, which must lie inside its parent, down to a fixed depth.
void walk(MP4Atom& atom, int depth) {
  atom.setChildOffset(0);
  int children = 0;
  for (auto child = atom.nextChild(); child && children < 64; child = atom.nextChild(), ++children) {
    FUZZ_CHECK(child->length() >= 0);
    FUZZ_CHECK(child->offset() >= atom.offset());
    FUZZ_CHECK(child->offset() + child->length() <= atom.offset() + atom.length());
    FUZZ_CHECK(child->readAt(0, 16).size() <= 16);
    if (depth < 6) walk(*child, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A real file (in memory) as the reader opens it, so that its size and descriptor are real.
  const int fd = memfd_create("mp4atom", 0);
  if (fd < 0) std::abort();
  if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)) std::abort();
  std::FILE* stream = fdopen(fd, "rb");
  if (!stream) std::abort();
  std::shared_ptr<std::FILE> file(stream, [](std::FILE* f) { std::fclose(f); });
  auto root = MP4Atom::atomAt(0, static_cast<std::int64_t>(size), MP4Atom::fourCC("file"), file);
  walk(*root, 0);
  // The lookups the encoder makes: moov, then trak and its sample description.
  if (auto moov = root->childOfType(MP4Atom::fourCC("moov"), 0)) {
    if (auto trak = moov->childOfType(MP4Atom::fourCC("trak"), 0)) trak->childOfType(MP4Atom::fourCC("mdia"), 0);
  }
  root->childOfType(MP4Atom::fourCC("mdat"), size > 0 ? static_cast<std::int64_t>(data[0]) : 0);
  return 0;
}
