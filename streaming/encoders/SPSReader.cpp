/*
 * Walks an H.264 sequence parameter set field by field, since its variable-length codes give no
 * way to jump to the picture size. parse reads through a local NALUnit and fills the members only
 * after its checks have passed, so a rejected unit leaves the earlier values in place.
 */
#include "streaming/encoders/SPSReader.h"

bool SPSReader::parse(const NALUnit& unit) {
  if (unit.count() == 0 || (unit.start()[0] & 0x1F) != 7) return false;
  NALUnit nal(unit.start(), unit.count());
  nal.skip(8);
  const int profile = static_cast<int>(nal.readBits(8));
  const int compatibility = static_cast<int>(nal.readBits(8));
  const int level = static_cast<int>(nal.readBits(8));
  nal.readUE();  // seq_parameter_set_id
  switch (profile) {
    // These profiles carry extra chroma, bit-depth and scaling-list fields; not reading them would
    // shift every later field.
    case 44: case 83: case 86: case 100: case 110: case 118: case 122: case 128: case 244: {
      const std::uint32_t chroma = nal.readUE();
      if (chroma == 3) nal.skip(1);
      nal.readUE();
      nal.readUE();
      nal.skip(1);
      if (nal.readBit()) {
        const int lists = chroma == 3 ? 12 : 8;
        for (int i = 0; i < lists; ++i) {
          if (!nal.readBit()) continue;
          const int entries = i < 6 ? 16 : 64;
          int last = 8, next = 8;
          for (int j = 0; j < entries; ++j) {
            // A next of 0 ends the coded deltas, and the remaining entries take no bits: last 8
            // with delta -8 gives 256 % 256 = 0.
            if (next != 0) {
              // In 64 bits and kept in 0..255: a damaged delta may take any 32-bit value.
              const std::int64_t sum = static_cast<std::int64_t>(last) + nal.readSE() + 256;
              next = static_cast<int>((sum % 256 + 256) % 256);
            }
            if (next != 0) last = next;
          }
        }
      }
      break;
    }
    default:
      break;
  }
  // Sums in unsigned arithmetic: a damaged code near 2^31 must not overflow an int.
  const int frameBits = static_cast<int>(nal.readUE() + 4u);
  const int pocType = static_cast<int>(nal.readUE());
  int pocLSBBits = 0;
  if (pocType == 0) {
    pocLSBBits = static_cast<int>(nal.readUE() + 4u);
  } else if (pocType == 1) {
    nal.skip(1);
    nal.readSE();
    nal.readSE();
    const std::uint32_t cycle = nal.readUE();
    // A damaged count can be huge, so the end of the data also stops the loop.
    for (std::uint32_t i = 0; i < cycle && !nal.noMoreBits(); ++i) nal.readSE();
  } else if (pocType != 2) {
    return false;
  }
  nal.readUE();  // max_num_ref_frames
  nal.skip(1);
  // Sizes are coded in 16-pixel macroblocks minus one: 79 gives 80 * 16 = 1280.
  const std::int64_t width = (static_cast<std::int64_t>(nal.readUE()) + 1) * 16;
  std::int64_t height = (static_cast<std::int64_t>(nal.readUE()) + 1) * 16;
  if (width > 2000 || height > 2000) return false;
  const bool frameOnly = nal.readBit() != 0;
  if (!frameOnly) nal.skip(1);
  nal.skip(1);  // direct_8x8_inference_flag
  // Without the frame-only flag the coded height counts macroblock pairs: 33 gives 544, doubled to
  // 1088.
  if (!frameOnly) height *= 2;

  profile_ = profile;
  compatibility_ = compatibility;
  level_ = level;
  frameBits_ = frameBits;
  pocType_ = pocType;
  pocLSBBits_ = pocLSBBits;
  width_ = static_cast<int>(width);
  height_ = static_cast<int>(height);
  frameOnly_ = frameOnly;
  // The bytes are pointed to, not copied, so they must outlive any further reading through this
  // object.
  start_ = unit.start();
  count_ = unit.count();
  resetBitState();
  return true;
}
