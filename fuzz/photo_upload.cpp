// kwl-server's reading of uploaded pictures: the whole-JPEG check within its bounds, what is
// stored of an upload (it decodes at the same size), the metadata strip (a
// picture that passes the check still decodes, at the same size, after it), the image
// service's query (PictureForm) and its scaled copies.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "server/pictures/PhotoImages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  using Form = kwlserver::PictureForm;
  const Form form = Form::parse(bytes.substr(0, 64));
  if (form.kind == Form::Kind::Scaled) {
    FUZZ_CHECK(form.mode >= 1 && form.mode <= 3 && (form.width > 0 || form.height > 0));
    FUZZ_CHECK(form.width <= Form::kMaxSide && form.height <= Form::kMaxSide && form.width >= 0 && form.height >= 0);
  }
  if (form.kind == Form::Kind::Blurred) {
    FUZZ_CHECK(form.radius >= 1 && form.radius <= Form::kMaxBlur && form.sigma >= 1 && form.sigma <= Form::kMaxBlur);
  }
  FUZZ_CHECK((form.kind == Form::Kind::Malformed) == !form.why.empty());
  // What is stored decodes at the upload's size, in one scan.
  kwlserver::PictureRefusal refusal;
  if (auto stored = kwlserver::PhotoImages::forStorage(bytes, &refusal)) {
    auto size = kwlserver::PhotoImages::decodeCheck(stored->bytes);
    FUZZ_CHECK(size && size->width == stored->size.width && size->height == stored->size.height);
  } else {
    FUZZ_CHECK(refusal.kind != kwlserver::PictureRefusal::Kind::unknown && !refusal.why.empty());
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
