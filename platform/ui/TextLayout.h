#pragma once
// Text shaping, measuring and drawing with Pango and the Noto CJK fonts. Measuring and
// drawing share one layout path and one cache keyed by the text, its attributes, the width
// and the line settings, so a measured size is what gets drawn. The cache keeps at most 2,048
// layouts and a megabyte of their texts, the least recently used going first. Metrics do not depend on
// the drawing scale (no hinting, unrounded glyph positions), so results are the same on
// every run and machine with the same fonts. Main thread only.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ui/AttributedString.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/TextStyle.h"

namespace ui {

class GraphicsContext;

struct TextLayoutOptions {
  double width = 0;         // 0: unbounded
  int numberOfLines = 0;    // 0: as many as needed
  LineBreakMode lineBreakMode = LineBreakMode::WordWrap;
  TextAlignment alignment = TextAlignment::Natural;
  // Used where the string's runs set no font or colour.
  Font defaultFont = Font::systemFont(17);
  Color defaultColor = Color::blackColor();
};

struct FontMetrics {
  double ascender = 0;
  double descender = 0;  // negative
  double lineHeight = 0;
};

class TextLayout {
 public:
  // The size the text takes (fractional points): used width and the height of the lines
  // shown (numberOfLines limits them).
  static Size measure(const AttributedString& text, const TextLayoutOptions& options);
  static Size measure(const std::string& text, const Font& font, double width = 0, int numberOfLines = 0);
  // Draws the text with its first line at the top of `rect`, clipped to the lines shown.
  static void draw(GraphicsContext& context, const AttributedString& text, const Rect& rect,
                   const TextLayoutOptions& options);
  static FontMetrics fontMetrics(const Font& font);

  // Text from a sender who is not trusted, bounded for measuring and showing: a break
  // opportunity (U+200B) in every run of more than `unbrokenRun` characters without one (Pango
  // wraps such a run by characters, at a cost that grows with the square of its length; twice
  // that where zero-width joiners hold the characters together), at
  // most `marksPerCharacter` combining marks on one character, and at most `characters`
  // characters, then an ellipsis. Bytes that begin no character become U+FFFD.
  struct ShownTextBounds {
    int unbrokenRun = 24;
    int marksPerCharacter = 8;
    int characters = 2000;
  };
  static std::string boundedForShowing(std::string_view text, const ShownTextBounds& bounds);
  // What wrapping the text costs Pango: its characters, its longest run of characters
  // without a line break opportunity, and the most combining marks on one character.
  struct TextWork {
    int characters = 0;
    int longestRun = 0;
    int longestMarks = 0;
  };
  static TextWork work(std::string_view text);

  // Counters for benchmarks and tests.
  static std::uint64_t layoutsCreated();
  // The characters (UTF-16 units) of every layout created: what shaping and measuring grow with.
  static std::uint64_t charactersLaidOut();
  static std::uint64_t cacheHits();
  static void clearCache();
  static void setCacheCapacity(std::size_t entries);
};

}  // namespace ui
