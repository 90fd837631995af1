#pragma once
// Places a phone number written as people write it: parsed with a default region (ISO
// 3166 code such as "CN"), it gives its region, that region's calling code and its national
// number. Backed by libphonenumber. Any thread.
#include <cstdint>
#include <optional>
#include <string>

namespace services {

struct PlacedPhoneNumber {
  std::string regionCode;      // "CN"
  int callingCode = 0;         // 86
  std::uint64_t nationalNumber = 0;
};

class PhoneNumberParser {
 public:
  // Nullopt when the text does not parse, belongs to no region or has no national number.
  static std::optional<PlacedPhoneNumber> place(const std::string& text, const std::string& defaultRegion);
};

}  // namespace services
