/*
 * Judges a calling code and line number in steps from cheap to strict: digit form, known calling
 * code, parsing, possible length and finally the numbering plan of the country. The first step
 * that fails sets the problem and returns, so national is filled only for a number that passed
 * them all.
 */
#include "server/accounts/PhoneNumberCheck.h"

#include <phonenumbers/phonenumber.pb.h>
#include <phonenumbers/phonenumberutil.h>

#include <charconv>

namespace kwlserver {

namespace {
bool allDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}
}  // namespace

PhoneNumberCheck PhoneNumberCheck::check(const std::string& callingCode, const std::string& lineNumber) {
  using i18n::phonenumbers::PhoneNumber;
  using i18n::phonenumbers::PhoneNumberUtil;
  PhoneNumberCheck result;
  int code = 0;
  if (!allDigits(callingCode) || callingCode.size() > 3 ||
      std::from_chars(callingCode.data(), callingCode.data() + callingCode.size(), code).ec != std::errc()) {
    result.problem = PhoneNumberProblem::callingCode;
    return result;
  }
  const PhoneNumberUtil& util = *PhoneNumberUtil::GetInstance();
  std::string region;
  util.GetRegionCodeForCountryCode(code, &region);
  // "ZZ" is libphonenumber's region for unknown, returned here when no country uses the code.
  if (region == "ZZ") {
    result.problem = PhoneNumberProblem::callingCode;
    return result;
  }
  std::string digits;
  // Only blanks and dashes are dropped; brackets, dots or a plus sign remain and fail the digit
  // test.
  for (char c : lineNumber) {
    if (c != ' ' && c != '-') digits.push_back(c);
  }
  if (!allDigits(digits) || digits.size() > 17) {
    result.problem = PhoneNumberProblem::form;
    return result;
  }
  PhoneNumber number;
  // The leading "+" makes the text international, so no default region is needed and "ZZ" can be
  // passed. Comparing the parsed country code ensures that the digits weren't split differently
  // from what the caller gave.
  if (util.Parse("+" + callingCode + digits, "ZZ", &number) != PhoneNumberUtil::NO_PARSING_ERROR ||
      number.country_code() != code) {
    result.problem = PhoneNumberProblem::form;
    return result;
  }
  switch (util.IsPossibleNumberWithReason(number)) {
    case PhoneNumberUtil::IS_POSSIBLE:
    // Numbers dialable only locally pass this length check; the stricter IsValidNumber() below
    // still decides on them.
    case PhoneNumberUtil::IS_POSSIBLE_LOCAL_ONLY:
      break;
    case PhoneNumberUtil::INVALID_COUNTRY_CODE:
      result.problem = PhoneNumberProblem::callingCode;
      return result;
    default:
      result.problem = PhoneNumberProblem::length;
      return result;
  }
  if (!util.IsValidNumber(number)) {
    result.problem = PhoneNumberProblem::notForCallingCode;
    return result;
  }
  std::string national;
  // Taken from the parsed number, not the input, so "138-0013-8000" under 86 yields 13800138000.
  util.GetNationalSignificantNumber(number, &national);
  result.national = national;
  return result;
}

}  // namespace kwlserver
