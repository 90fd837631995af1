// kwl-server's reading of uploaded pictures: the whole-JPEG check, the metadata strip (a
// picture that passes the check still decodes, at the same size, after it), the image
// service's query and its scaled copies.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "server/PhotoImages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  int mode = 0, w = 0, h = 0;
  if (kwlserver::PhotoImages::parseImageView(std::string(bytes.substr(0, 64)), &mode, &w, &h)) {
    FUZZ_CHECK((mode == 1 || mode == 2) && w > 0 && h > 0);
  }
  auto info = kwlserver::PhotoImages::decodeCheck(bytes);
  auto stripped = kwlserver::PhotoImages::stripMetadata(bytes);
  if (info && stripped) {
    auto again = kwlserver::PhotoImages::decodeCheck(*stripped);
    FUZZ_CHECK(again && again->width == info->width && again->height == info->height);
    if (static_cast<long long>(info->width) * info->height <= 65536) {
      FUZZ_CHECK(kwlserver::PhotoImages::thumbnail(bytes, 1, 16, 9).has_value());
    }
  }
  return 0;
}
