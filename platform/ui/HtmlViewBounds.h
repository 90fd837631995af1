#pragma once
// What laying out an HTML page will cost, measured on the markup before the layout engine
// sees it: how deep its elements and tables nest, how many boxes it makes (every element,
// every word and space of its text, every cell of its tables' grids and the content its
// style sheets generate, each weighed by what it costs), and how
// much work its style sheets make the engine's selector matching do (every rule against
// every element, and each descendant or sibling part of a selector against the ancestors
// or siblings it may try). Floats and words inside inline elements are counted once the
// page's styles say which they are (HtmlView). Pure functions; any thread.
#include <cstddef>
#include <string>
#include <string_view>

namespace ui {

struct HtmlViewBounds {
  static constexpr int kMaxDepth = 128;             // elements inside elements
  static constexpr int kMaxTableDepth = 10;         // tables inside tables
  // The measuring parse of the markup: the processor time and the memory it may take (the
  // parser's cost grows with its stack of open elements times the tags it reads; a page the
  // depth pre-check lets through parses in a few tens of ms per megabyte). The time is the
  // layout's deadline: the bound is for what the pre-check could miss.
  static constexpr long kMaxParseCpuMs = 3000;
  static constexpr std::size_t kMaxParseBytes = 256u << 20;
  static constexpr double kMaxLayoutWork = 600000;  // nodes, each weighed 3^(tables around it)
  // Boxes by what they cost: an element with its style takes about 1.3 kB and 5 us of every
  // frame that draws the page (the engine walks every box, in three passes, to find those
  // that show), a word, space or CJK character about 0.33 kB and 1.2 us; the bound keeps a
  // page near 7 MB and a frame's walk near 25 ms.
  static constexpr double kElementWeight = 4;
  static constexpr double kMaxBoxWeight = 20000;  // words, spaces and CJK characters weigh 1
  // A table's grid has a cell for every row and column, spanned ones too (about 0.18 kB).
  static constexpr double kGridCellWeight = 0.5;
  // Steps of selector matching: about 20-40 ns each.
  static constexpr double kMaxStyleWork = 2e7;
  // Floats placed beside each other cost the layout about the square of their number.
  static constexpr int kMaxFloats = 1000;
  // Words inside inline elements, each counted once per inline element around it: an inline
  // element gathers the boxes of all the words inside it (about 0.1 us each, every frame).
  static constexpr double kMaxInlineWork = 100000;
  // A word is measured and shaped whole, each time it is drawn too.
  static constexpr int kMaxWordBytes = 10000;

  // What drawing the laid-out page costs, weighed by drawing it once without painting. Each
  // font drawn is a scaled font of its own, with its own glyphs rasterised and kept.
  static constexpr int kMaxDrawnFonts = 64;
  // Every distinct character of every font drawn weighs the square of its font size in
  // pixels (its rasterised glyph, four times that at a scale of 2, is kept while the process
  // runs): about 64 MB of glyphs at most.
  static constexpr double kMaxGlyphWeight = 16e6;
  // Boxes and text drawn over each other: in any band of the page kDrawBand pixels tall, the
  // area painted (backgrounds, borders, text) at most this many times the band's area.
  static constexpr double kDrawBand = 512;
  static constexpr double kMaxOverdraw = 12;
};

// The first bound the markup passes, said as the end of "this page is not shown: …";
// empty when it is within all of them. `masterCss` is the style sheet every page gets.
// Reads the markup once with a stack of open elements (no recursion, stops at twice the
// depth bound) before parsing it.
std::string htmlBoundPassed(std::string_view html, std::string_view masterCss);

// Whether the markup's tags may nest deeper than `limit` in the parser: never less deep
// than the parser's stack of open elements (an end tag or a start tag closes an element
// only where the parser's rules certainly close it; void elements, and self-closed ones
// inside svg or math, add no depth).
bool htmlMarkupNestsDeeperThan(std::string_view html, std::size_t limit);

}  // namespace ui
