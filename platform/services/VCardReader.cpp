/*
 * Turns vCard text into a list of people in one pass. unfold() first rebuilds logical lines;
 * parse() then splits each at its first colon, reduces the left side to a bare property name,
 * decodes the right side and fills the current card. Only lines between BEGIN and END count, and a
 * card joins the result at its END, so an unfinished one is dropped.
 */
#include "platform/services/VCardReader.h"

#include <algorithm>
#include <cctype>

namespace services {

namespace {

std::string upper(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return out;
}

// Physical lines joined into logical ones: a line that starts with a blank or a tab
// continues the previous one; a quoted-printable line ending in "=" continues on the next.
std::vector<std::string> unfold(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  bool softBreak = false;
  // With "<=", empty text still passes through once and yields one empty line, so lines.back()
  // below has an element to look at.
  while (at <= text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    // The carriage return must go first, or a quoted-printable line would not end in "=" when the
    // soft break is tested.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!lines.empty() && !line.empty() && (line[0] == ' ' || line[0] == '\t')) {
      lines.back().append(line.substr(1));
    } else if (softBreak && !lines.empty()) {
      lines.back().append(line);
    } else {
      lines.emplace_back(line);
    }
    // The whole joined line is searched, so the marker in the property's head still counts on its
    // third or later physical line. Without the marker a final "=", such as base64 padding, is
    // kept.
    softBreak = !lines.back().empty() && lines.back().back() == '=' &&
                upper(lines.back()).find("QUOTED-PRINTABLE") != std::string::npos;
    if (softBreak) lines.back().pop_back();
    if (end == text.size()) break;
    at = end + 1;
  }
  return lines;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string decodeQuotedPrintable(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // An escape needs two hex digits after the "=": "=41" gives "A", while "=4" at the end or
    // "=ZZ" stays as written.
    if (value[i] == '=' && i + 2 < value.size()) {
      const int hi = hexValue(value[i + 1]), lo = hexValue(value[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(value[i]);
  }
  return out;
}

std::string unescape(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // A backslash that ends the value has nothing to escape and is kept.
    if (value[i] == '\\' && i + 1 < value.size()) {
      const char next = value[++i];
      out.push_back(next == 'n' || next == 'N' ? '\n' : next);
    } else {
      out.push_back(value[i]);
    }
  }
  return out;
}

// The structured value's parts, split at unescaped semicolons.
std::vector<std::string> parts(std::string_view value) {
  std::vector<std::string> out(1);
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      // The pair is copied whole and unescaped only after the split, so an escaped semicolon does
      // not separate: "a\;b;c" gives "a;b" and "c".
      out.back().push_back(value[i]);
      out.back().push_back(value[++i]);
    } else if (value[i] == ';') {
      out.emplace_back();
    } else {
      out.back().push_back(value[i]);
    }
  }
  for (auto& p : out) p = unescape(p);
  return out;
}

std::string trimmed(std::string text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

}  // namespace

std::vector<VCardPerson> VCardReader::parse(std::string_view text, std::size_t maxCards, std::size_t maxValueBytes) {
  std::vector<VCardPerson> people;
  VCardPerson current;
  bool inCard = false;
  for (const auto& line : unfold(text)) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string_view head(line.data(), colon);
    std::string_view raw(line.data() + colon + 1, line.size() - colon - 1);
    // The cut comes before decoding, so the limit counts encoded bytes.
    if (raw.size() > maxValueBytes) raw = raw.substr(0, maxValueBytes);
    const std::string headUpper = upper(head);
    // Parameters go first, then the group: "item1.tel;type=cell" becomes "ITEM1.TEL", then "TEL".
    // A dot inside a parameter therefore cannot be taken for the group's.
    std::string name = headUpper.substr(0, headUpper.find(';'));
    if (const auto dot = name.rfind('.'); dot != std::string::npos) name = name.substr(dot + 1);
    name = trimmed(name);
    const std::string value = headUpper.find("QUOTED-PRINTABLE") != std::string::npos
                                  ? decodeQuotedPrintable(raw)
                                  : std::string(raw);
    if (name == "BEGIN" && upper(trimmed(value)) == "VCARD") {
      // A BEGIN inside an open card discards what that card had gathered.
      current = VCardPerson();
      inCard = true;
      continue;
    }
    if (!inCard) continue;
    if (name == "END" && upper(trimmed(value)) == "VCARD") {
      people.push_back(std::move(current));
      current = VCardPerson();
      inCard = false;
      if (people.size() >= maxCards) break;
    } else if (name == "FN") {
      current.formattedName = trimmed(unescape(value));
    } else if (name == "N") {
      // parts() has already unescaped each part; doing it again would eat real backslashes.
      // "Doe;Jane" gives family name Doe and given name Jane, and a missing second part gives an
      // empty one.
      const auto p = parts(value);
      current.familyName = trimmed(p.size() > 0 ? p[0] : "");
      current.givenName = trimmed(p.size() > 1 ? p[1] : "");
    } else if (name == "UID") {
      current.uid = trimmed(unescape(value));
    } else if (name == "TEL") {
      std::string tel = trimmed(unescape(value));
      // A number may come as a URI: "tel:123" is stored as "123".
      if (upper(tel).rfind("TEL:", 0) == 0) tel = tel.substr(4);
      if (!tel.empty()) current.phones.push_back(tel);
    } else if (name == "EMAIL") {
      std::string mail = trimmed(unescape(value));
      if (!mail.empty()) current.emails.push_back(mail);
    }
  }
  return people;
}

}  // namespace services
