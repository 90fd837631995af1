// The atom reader over a QuickTime or MP4 file the encoder wrote: any bytes as the file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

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
  if (size == 0) return 0;
  std::vector<std::uint8_t> bytes(data, data + size);
  std::FILE* stream = fmemopen(bytes.data(), bytes.size(), "rb");
  if (!stream) return 0;
  std::shared_ptr<std::FILE> file(stream, [](std::FILE* f) { std::fclose(f); });
  auto root = MP4Atom::atomAt(0, static_cast<std::int64_t>(size), MP4Atom::fourCC("file"), file);
  walk(*root, 0);
  // The lookups the encoder makes: moov, then trak and its sample description.
  if (auto moov = root->childOfType(MP4Atom::fourCC("moov"), 0)) {
    if (auto trak = moov->childOfType(MP4Atom::fourCC("trak"), 0)) trak->childOfType(MP4Atom::fourCC("mdia"), 0);
  }
  root->childOfType(MP4Atom::fourCC("mdat"), static_cast<std::int64_t>(data[0]));
  return 0;
}
