#pragma once
// What a picture address's query text asks of the image service, read by one rule:
// - a query whose first segment is neither "imageView2" nor "imageMogr2" is no form: the
//   picture itself is served (a cache-busting "?v=2" among them);
// - "imageView2/<mode>[/w/<n>][/h/<n>][/format/<name>]" (mode 1, 2 or 3, at least one side)
//   asks for a scaled copy, "imageMogr2/blur/<radius>x<sigma>" for a blurred one;
// - every number of a form is a whole decimal, with an optional minus sign and any count of
//   digits, and is clamped into its range: a side to 1..kMaxSide, a blur radius or sigma to
//   1..kMaxBlur (so "blur/100000x100000" is "blur/50x50" and "blur/-5x3" is "blur/1x3");
// - any other text after those names is malformed, refused (400) with the reason.
// The copy is a JPEG whatever format is named. Pure value and function; any thread.
#include <string>
#include <string_view>

namespace kwlserver {

struct PictureForm {
  enum class Kind {
    Original,   // no form: the picture itself
    Malformed,  // refused; `why` says what is wrong
    Scaled,     // mode, width, height
    Blurred,    // radius, sigma
  };
  static constexpr int kMaxSide = 2048;
  static constexpr int kMaxBlur = 50;
  static constexpr std::size_t kMaxFormatName = 8;

  Kind kind = Kind::Original;
  // Scaled: 1 covers width x height and is cut to it around the centre, 2 fits within it,
  // 3 covers it uncut. A side the form does not give is 0: it follows the other one.
  int mode = 0;
  int width = 0;
  int height = 0;
  int radius = 0;  // Blurred, in pixels of the picture
  int sigma = 0;
  std::string why;

  static PictureForm parse(std::string_view query);
  // One spelling for each distinct copy ("scaled/1/60x0", "blurred/50x50"): the cache's key.
  std::string key() const;
};

}  // namespace kwlserver
