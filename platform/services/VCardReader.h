#pragma once
// Reads vCard text (versions 2.1, 3.0 and 4.0) into people: the formatted name (FN), the
// structured name's family and given parts (N), a UID, and every TEL and EMAIL value in
// order. Folded lines are joined, property groups ("item1.TEL") and parameters are
// ignored, escaped characters in values are unescaped, and QUOTED-PRINTABLE values are
// decoded. Anything else is skipped: a card without END, an unknown property or a broken
// line never stops the cards around it. A pure function over bytes; any thread.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace services {

struct VCardPerson {
  std::string uid;
  std::string formattedName;  // FN
  std::string familyName;     // N, first part
  std::string givenName;      // N, second part
  std::vector<std::string> phones;
  std::vector<std::string> emails;
};

class VCardReader {
 public:
  // At most `maxCards` cards are read; each value is cut to `maxValueBytes`.
  static std::vector<VCardPerson> parse(std::string_view text, std::size_t maxCards = 10000,
                                        std::size_t maxValueBytes = 1024);
};

}  // namespace services
