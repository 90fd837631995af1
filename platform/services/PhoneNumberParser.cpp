#include "platform/services/PhoneNumberParser.h"

#include <phonenumbers/phonenumber.pb.h>
#include <phonenumbers/phonenumberutil.h>

namespace services {

std::optional<PlacedPhoneNumber> PhoneNumberParser::place(const std::string& text, const std::string& defaultRegion) {
  using i18n::phonenumbers::PhoneNumber;
  using i18n::phonenumbers::PhoneNumberUtil;
  if (text.empty() || text.size() > 64) return std::nullopt;
  const PhoneNumberUtil& util = *PhoneNumberUtil::GetInstance();
  PhoneNumber number;
  if (util.Parse(text, defaultRegion, &number) != PhoneNumberUtil::NO_PARSING_ERROR) return std::nullopt;
  std::string region;
  util.GetRegionCodeForNumber(number, &region);
  if (region.empty() || region == "ZZ") return std::nullopt;
  const int callingCode = util.GetCountryCodeForRegion(region);
  if (callingCode == 0 || !number.has_national_number()) return std::nullopt;
  return PlacedPhoneNumber{region, callingCode, number.national_number()};
}

}  // namespace services
