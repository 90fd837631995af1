#pragma once
// One entry of the calling-code list while it is sorted by its Latin initials.
#include <string>

struct ChineseString {
  std::string string;  // the country name as read from the file
  std::string code;    // the calling code as read from the file
  std::string spell;   // the sort key built from the name
};
