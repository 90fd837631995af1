#pragma once
// A view that lays out and draws an HTML document with CSS (litehtml) through the
// toolkit's text (Pango) and drawing (Cairo): block and inline layout, fonts, colours,
// backgrounds, borders, lists and tables of the built-in style sheet plus the page's own
// <style> elements. Images, external style sheets and scripts are not loaded. A tap on a
// link reports its address, resolved against the document's base address. The view grows
// to the document's height at its width. A page is measured before it is laid out
// (HtmlViewBounds) and laid out within a deadline, either on the calling thread or on a
// layout thread of its own while the view keeps showing the page before; once laid out, what
// drawing it costs is weighed (fonts, glyphs, boxes drawn over each other) and a page past
// those bounds is not shown either. A shown page is drawn into tiles (kTileHeight tall, the
// view's width, at the drawing's scale) that later frames reuse until the page or its width
// changes: those of a page laid out on the layout thread are drawn there too (the first ones
// before the page is shown), unless the page is cheap to draw. Main thread only.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/ui/HtmlViewBounds.h"
#include "platform/ui/View.h"

namespace ui {

class Image;

class HtmlView : public View {
 public:
  explicit HtmlView(const Rect& frame = {});
  ~HtmlView() override;

  // Within these bounds a document is laid out; past them it is not (a table inside a
  // table's cell costs the layout a few passes over that cell, so the work grows about
  // threefold with each level of tables). See HtmlViewBounds for the others.
  static constexpr int kMaxDepth = HtmlViewBounds::kMaxDepth;
  static constexpr int kMaxTableDepth = HtmlViewBounds::kMaxTableDepth;
  static constexpr double kMaxLayoutWork = HtmlViewBounds::kMaxLayoutWork;
  // A layout that has not ended within this much of its thread's processor time is given up.
  static constexpr int kLayoutDeadlineMs = 3000;
  static constexpr double kTileHeight = 512;
  // Tiles kept, besides those the last frame drew.
  static constexpr std::size_t kMaxTileBytes = 48u << 20;
  // Tiles drawn by every view, on any thread (for tests and benchmarks).
  static std::uint64_t tilesDrawn();
  // Words whose glyphs were too large to keep as pictures, drawn from their outlines instead
  // (for tests and benchmarks).
  static std::uint64_t wordsDrawnFromOutlines();
  // Words of pictographs larger than the glyphs kept as pictures (a colour font has no
  // outlines) are drawn at that glyph size into a picture, scaled up where they show; the
  // pictures are kept for later drawings, the least recently used going first past this.
  static constexpr std::size_t kMaxPictographPictureBytes = 8u << 20;
  // Such words drawn, and the bytes of the pictures kept (for tests and benchmarks).
  static std::uint64_t pictographWordsDrawn();
  static std::size_t pictographPictureBytes();

  // Parses and lays out the document at the view's width, on the calling thread. `baseURL`
  // resolves links. A document past the bounds is measured, before it is laid out, and not
  // shown: the view shows a short page saying why, and the error says the same; so is one
  // whose layout runs past the deadline.
  foundation::Status loadHTML(std::string_view html, std::string baseURL);
  // The same on the layout thread: the view shows the page before until this one is laid
  // out, then shows it and calls `done` with the result, on the main thread. A load
  // replaced by another one before it ends is dropped without calling its `done`. Later
  // width changes lay the page out again there, and call onRelaidOut when it is.
  void loadHTMLInBackground(std::string html, std::string baseURL, std::function<void(foundation::Status)> done);
  bool isLayingOut() const { return pending_ != nullptr; }
  std::function<void()> onRelaidOut;

  // The text of the document's <title> ("" without one).
  const std::string& documentTitle() const { return title_; }
  // The height the document needs at the view's width (0 with no document).
  double documentHeight() const;
  const std::string& baseURL() const { return baseURL_; }
  // The document's text as a reader sees it (for tests and accessibility).
  std::string documentText() const;

  // A tap on a link: the resolved address.
  std::function<void(const std::string& url)> onLinkClicked;

  void setFrame(const Rect& frame) override;
  void draw(GraphicsContext& context, const Rect& rect) override;
  void touchesBegan(const TouchSet& touches) override;
  void touchesEnded(const TouchSet& touches) override;

  class Container;
  struct Page;
  struct Tile {
    int index = 0;
    double scale = 1;
    int width = 0;
    std::shared_ptr<const Image> image;
    std::uint64_t used = 0;
  };

 private:
  std::shared_ptr<const Image> tile(int index, double scale, int width);
  void keep(Tile tile);
  void requestTile(int index, double scale, int width);
  void show(std::shared_ptr<Page> page);
  void layOutInBackground();
  void relayout();
  std::shared_ptr<Page> page_;
  std::string title_;
  std::string baseURL_;
  // The background load's source, kept to lay it out again at another width.
  bool background_ = false;
  std::string source_;
  std::string sourceURL_;
  std::shared_ptr<std::atomic<bool>> pending_;  // set when the pending layout is replaced
  std::function<void(foundation::Status)> pendingDone_;
  std::vector<Tile> tiles_;
  std::vector<Tile> pendingTiles_;  // asked of the layout thread
  std::uint64_t useClock_ = 0;
  std::uint64_t frameStart_ = 0;
  double lastScale_ = 2;
};
// `href` resolved against `base` as a browser does for http(s) addresses: absolute
// addresses as they are, "//host" with the base's scheme, "/path" on the base's origin,
// "?query" and "#fragment" on the base's path, anything else beside the base's last
// path segment (with "." and ".." segments removed).
std::string resolveURL(std::string_view base, std::string_view href);
// The bodies of the document's inline <script> elements (those without "src"), in order.
std::vector<std::string> htmlInlineScripts(std::string_view html);

}  // namespace ui
