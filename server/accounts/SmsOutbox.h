#pragma once
// The development stand-in for an SMS gateway: appends "+<calling code> <line number>
// <code>" and a newline to a file only its owner may read (0600). Any thread (each line is
// one append).
#include <string>

namespace kwlserver {

struct SmsOutbox {
  // False and `error` (naming the path) when the file cannot be written.
  static bool deliver(const std::string& path, const std::string& callingCode, const std::string& lineNumber,
                      const std::string& code, std::string* error);
};

}  // namespace kwlserver
