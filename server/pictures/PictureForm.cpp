/*
 * Reads a picture address's query text into a PictureForm and spells a form back as a cache key.
 * The text is cut at its slashes, and the first segment picks the reader, scaled or blurred. Each
 * reader returns either a form whose numbers are already clamped or a Malformed one that carries
 * its reason. Because clamping comes before the key is spelled, queries that differ only beyond
 * the limits share one key.
 */
#include "server/pictures/PictureForm.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace kwlserver {

namespace {

// The result holds at least one segment, even for empty text, so parse may read segments[0]
// unchecked. A trailing slash adds an empty last segment.
std::vector<std::string_view> segmentsOf(std::string_view text) {
  std::vector<std::string_view> segments;
  for (;;) {
    const std::size_t slash = text.find('/');
    segments.push_back(text.substr(0, slash));
    if (slash == std::string_view::npos) return segments;
    text.remove_prefix(slash + 1);
  }
}

// A whole decimal with an optional minus sign and any count of digits, saturated far
// beyond every range it is clamped into.
std::optional<long long> numberOf(std::string_view text) {
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // Saturating at each digit keeps the product near ten billion at most, so a long run of digits
    // can't overflow, while the characters after it are still checked.
    value = std::min(value * 10 + (c - '0'), 1'000'000'000LL);
  }
  return negative ? -value : value;
}

// Zero and negatives become 1, which leaves 0 free to mean a side that was not given.
int clampTo(long long value, int most) { return static_cast<int>(std::clamp<long long>(value, 1, most)); }

bool isFormatName(std::string_view text) {
  return !text.empty() && text.size() <= PictureForm::kMaxFormatName &&
         std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
         });
}

PictureForm malformed(std::string why) {
  PictureForm form;
  form.kind = PictureForm::Kind::Malformed;
  form.why = std::move(why);
  return form;
}

PictureForm scaled(const std::vector<std::string_view>& s) {
  const auto mode = s.size() > 1 ? numberOf(s[1]) : std::nullopt;
  if (!mode || *mode < 1 || *mode > 3) return malformed("imageView2 makes modes 1, 2 and 3");
  PictureForm form;
  form.kind = PictureForm::Kind::Scaled;
  form.mode = static_cast<int>(*mode);
  bool format = false;
  for (std::size_t i = 2; i < s.size(); i += 2) {
    if (i + 1 >= s.size()) return malformed("imageView2: \"" + std::string(s[i].substr(0, 16)) + "\" has no value");
    if (s[i] == "format") {
      // The name is checked but not stored, so "imageView2/1/w/60/format/png" has the same key as
      // "imageView2/1/w/60": "scaled/1/60x0".
      if (format || !isFormatName(s[i + 1])) return malformed("imageView2: the format is a name of 1 to 8 letters");
      format = true;
      continue;
    }
    int* side = s[i] == "w" ? &form.width : s[i] == "h" ? &form.height : nullptr;
    if (!side) return malformed("imageView2 takes w, h and format");
    const auto value = numberOf(s[i + 1]);
    if (!value) return malformed("imageView2: a side is a whole number");
    // A side already read is at least 1, so "w/0/w/5" is refused as well.
    if (*side != 0) return malformed("imageView2: a side is given twice");
    *side = clampTo(*value, PictureForm::kMaxSide);
  }
  if (form.width == 0 && form.height == 0) return malformed("imageView2 needs a width or a height");
  return form;
}

PictureForm blurred(const std::vector<std::string_view>& s) {
  if (s.size() != 3 || s[1] != "blur") return malformed("imageMogr2 makes blur/<radius>x<sigma>");
  const std::size_t x = s[2].find('x');
  const auto radius = numberOf(s[2].substr(0, x));
  // Only the first x splits: "5" has no sigma and "5x3x2" leaves "3x2", which is no number, so
  // both are refused.
  const auto sigma = x == std::string_view::npos ? std::nullopt : numberOf(s[2].substr(x + 1));
  if (!radius || !sigma) return malformed("imageMogr2: blur/<radius>x<sigma> takes two whole numbers");
  PictureForm form;
  form.kind = PictureForm::Kind::Blurred;
  form.radius = clampTo(*radius, PictureForm::kMaxBlur);
  form.sigma = clampTo(*sigma, PictureForm::kMaxBlur);
  return form;
}

}  // namespace

PictureForm PictureForm::parse(std::string_view query) {
  const auto segments = segmentsOf(query);
  if (segments[0] == "imageView2") return scaled(segments);
  if (segments[0] == "imageMogr2") return blurred(segments);
  return {};
}

std::string PictureForm::key() const {
  switch (kind) {
    case Kind::Scaled:
      return "scaled/" + std::to_string(mode) + "/" + std::to_string(width) + "x" + std::to_string(height);
    case Kind::Blurred:
      return "blurred/" + std::to_string(radius) + "x" + std::to_string(sigma);
    case Kind::Original:
      return "original";
    case Kind::Malformed:
      break;
  }
  return {};
}

}  // namespace kwlserver
