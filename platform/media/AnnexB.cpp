#include "platform/media/AnnexB.h"

namespace media {

std::size_t findAnnexBStartCode(const std::uint8_t* data, std::size_t size, std::size_t from, std::size_t* codeLength) {
  for (std::size_t i = from; i + 3 <= size; ++i) {
    if (data[i + 2] > 1) {
      i += 2;  // none of the next three positions can start a code
      continue;
    }
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
      if (i > from && data[i - 1] == 0) {
        *codeLength = 4;
        return i - 1;
      }
      *codeLength = 3;
      return i;
    }
  }
  *codeLength = 0;
  return size;
}

}  // namespace media
