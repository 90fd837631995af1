#pragma once
// Walks the NAL units of an H.264 byte stream in Annex-B form (units behind 00 00 01 or
// 00 00 00 01 start codes). Pure function; any thread.
#include <cstddef>
#include <cstdint>

namespace media {

// Calls `unit(data, size)` for each NAL unit, start codes and trailing zero bytes removed.
// Bytes before the first start code count as a unit of their own. Stops when `unit`
// returns false; returns the number of units visited.
template <class F>
std::size_t forEachAnnexBUnit(const std::uint8_t* data, std::size_t size, F&& unit);

// The position of the next start code (its first 00) at or after `from`, or `size`;
// `codeLength` receives 3 or 4 (a 4-byte code when a zero precedes 00 00 01).
std::size_t findAnnexBStartCode(const std::uint8_t* data, std::size_t size, std::size_t from, std::size_t* codeLength);

template <class F>
std::size_t forEachAnnexBUnit(const std::uint8_t* data, std::size_t size, F&& unit) {
  std::size_t count = 0;
  std::size_t codeLength = 0;
  std::size_t pos = findAnnexBStartCode(data, size, 0, &codeLength);
  std::size_t begin = 0;  // bytes before the first start code form a unit of their own
  if (pos == 0) {
    begin = codeLength;
    pos = findAnnexBStartCode(data, size, begin, &codeLength);
  }
  while (begin < size) {
    std::size_t end = pos;
    while (end > begin && data[end - 1] == 0 && end < size) --end;  // trailing_zero_8bits
    if (end > begin) {
      ++count;
      if (!unit(data + begin, end - begin)) return count;
    }
    if (pos >= size) break;
    begin = pos + codeLength;
    pos = findAnnexBStartCode(data, size, begin, &codeLength);
  }
  return count;
}

}  // namespace media
