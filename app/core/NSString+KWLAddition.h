#pragma once
// Text tests and clean-ups used across the program. Texts are UTF-8. Any thread.
#include <string>
#include <string_view>
#include <vector>

// Whether `text` contains `other`, ignoring case; an empty `other` is never contained.
// This is the program's meaning of "contains" for texts everywhere.
bool kwl_containsString(std::string_view text, std::string_view other);
// The text with every "-", " ", "(" and ")" removed.
std::string kwl_telephoneWithReformat(std::string_view text);
// The text without white space at both ends: space, tab and the other Unicode space
// separators, but not line breaks.
std::string kwl_trim(std::string_view text);
// Percent-encoded UTF-8, with !*'();:@&=+$,/?%#[]| and every other reserved or
// non-ASCII byte encoded; letters, digits and -._~ stay.
std::string kwl_URLEncodedString(std::string_view text);
bool kwl_isIPv4IP(std::string_view text);
bool kwl_isIPv6IP(std::string_view text);
bool kwl_isValidIP(std::string_view text);
// A size in megabytes: "0M" below 0.01, else two decimals and "M" ("1.50M").
std::string kwl_stringWithSize(double megabytes);

// Fills "%d", "%ld", "%@" and "%s" placeholders in order with `args` ("%%" is a percent
// sign). A placeholder without an argument becomes empty and extra arguments are
// ignored, so a translated format with the wrong placeholders cannot read past the
// arguments. Other "%" sequences stay as written.
std::string kwl_stringWithFormat(std::string_view format, const std::vector<std::string>& args);
