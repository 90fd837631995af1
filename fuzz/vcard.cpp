// Address-book files: any bytes as a vCard file. The reader never reads past its input,
// keeps to its card and value limits, and every value it hands on is part of what it read
// (no value longer than the input).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "platform/services/VCardReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto people = services::VCardReader::parse(text, 50, 256);
  FUZZ_CHECK(people.size() <= 50);
  for (const auto& person : people) {
    for (const auto& value : {person.formattedName, person.familyName, person.givenName, person.uid}) {
      FUZZ_CHECK(value.size() <= 256 && value.size() <= size);
    }
    for (const auto& phone : person.phones) FUZZ_CHECK(!phone.empty() && phone.size() <= 256);
    for (const auto& mail : person.emails) FUZZ_CHECK(!mail.empty() && mail.size() <= 256);
  }
  return 0;
}
