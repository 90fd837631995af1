#pragma once
// Whether a line number is a real number of the country of a calling code, by the numbering
// plans of libphonenumber: "86" with "13800138000" is, "86" with "123", "1" with
// "13800138000" or anything with letters is not. Blanks and dashes are dropped first. Any thread.
#include <optional>
#include <string>

namespace kwlserver {

enum class PhoneNumberProblem { none = 0, callingCode, form, length, notForCallingCode };

struct PhoneNumberCheck {
  // The digits of a number that passes.
  std::optional<std::string> national;
  PhoneNumberProblem problem = PhoneNumberProblem::none;
  bool ok() const { return problem == PhoneNumberProblem::none; }

  static PhoneNumberCheck check(const std::string& callingCode, const std::string& lineNumber);
};

}  // namespace kwlserver
