#include "platform/ui/HtmlView.h"

#include <gumbo.h>
#include <litehtml.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <list>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Touch.h"

namespace ui {

namespace {

// The built-in style sheet: how HTML elements look before a page's own styles.
constexpr const char* kMasterCss = R"css(
html, address, blockquote, body, dd, div, dl, dt, fieldset, form, frame, frameset, h1, h2, h3, h4, h5, h6,
noframes, ol, p, ul, center, dir, hr, menu, pre, header, footer, nav, section, article, aside, main, figure,
figcaption { display: block; }
head, script, style, title, meta, link, base, noscript, template { display: none; }
html { background-color: white; }
body { margin: 8px; color: black; font-size: 16px; line-height: 1.4; }
h1 { font-size: 2em; margin: .67em 0; font-weight: bold; }
h2 { font-size: 1.5em; margin: .75em 0; font-weight: bold; }
h3 { font-size: 1.17em; margin: .83em 0; font-weight: bold; }
h4, p, blockquote, ul, ol, dl, fieldset, form { margin: 1.12em 0; }
h4 { font-weight: bold; }
h5 { font-size: .83em; margin: 1.5em 0; font-weight: bold; }
h6 { font-size: .75em; margin: 1.67em 0; font-weight: bold; }
b, strong, th { font-weight: bold; }
i, em, cite, var, address { font-style: italic; }
pre, code, kbd, samp, tt { font-family: monospace; }
pre { white-space: pre; }
big { font-size: 1.17em; }
small, sub, sup { font-size: .83em; }
u, ins { text-decoration: underline; }
s, strike, del { text-decoration: line-through; }
center { text-align: center; }
ol, ul, dir, menu, dd { margin-left: 40px; }
ul { list-style-type: disc; }
ol { list-style-type: decimal; }
li { display: list-item; }
hr { border: 1px inset; margin: .5em 0; }
a:link, a { color: #0645ad; text-decoration: underline; cursor: pointer; }
table { display: table; border-collapse: separate; border-spacing: 2px; }
thead { display: table-header-group; }
tbody { display: table-row-group; }
tfoot { display: table-footer-group; }
tr { display: table-row; }
td, th { display: table-cell; padding: 1px; vertical-align: inherit; }
th { text-align: center; }
caption { display: table-caption; text-align: center; }
img { display: inline-block; }
br { display: block; }
button, input, select, textarea { display: inline-block; }
)css";

constexpr const char* kFamily = "Noto Sans CJK SC";

double toPx(int pangoUnits) { return double(pangoUnits) / PANGO_SCALE; }

void setColor(cairo_t* cr, const litehtml::web_color& c) {
  cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
}

struct FontEntry {
  PangoFontDescription* description = nullptr;
  unsigned decoration = 0;
  int ascent = 0;
  int descent = 0;
  std::unordered_map<std::string, int> widths;  // measured words
};

constexpr std::size_t kMaxMeasuredWords = 65536;  // per font

// Glyphs at most this many pixels tall (at the drawing's scale) are drawn from pictures the
// font keeps; larger ones from their outlines.
constexpr double kMaxRasterisedGlyphPixels = 64;
std::atomic<std::uint64_t> outlinedWords{0};

// Whether the text holds a pictograph (emoji), which colour fonts draw as pictures only.
bool hasPictograph(const char* text) {
  for (const char* c = text ? text : ""; *c;) {
    const gunichar ch = g_utf8_get_char_validated(c, -1);
    if (ch == gunichar(-1) || ch == gunichar(-2)) {
      ++c;
      continue;
    }
    if ((ch >= 0x1F000 && ch <= 0x1FAFF) || (ch >= 0x2600 && ch <= 0x27BF) || (ch >= 0x2B00 && ch <= 0x2BFF) ||
        ch == 0x00A9 || ch == 0x00AE || (ch >= 0x2190 && ch <= 0x21FF) || (ch >= 0x2300 && ch <= 0x23FF) ||
        (ch >= 0xE0020 && ch <= 0xE007F) || ch == 0xFE0F) {
      return true;
    }
    c = g_utf8_next_char(c);
  }
  return false;
}

// Words of pictographs drawn larger than kMaxRasterisedGlyphPixels. A colour font has only
// pictures of its glyphs, and a glyph drawn is kept by its font at the size drawn (one of
// 600 px at a scale of 2 takes 5.8 MB), for every page after. Such a word is drawn with its
// glyphs at kMaxRasterisedGlyphPixels into a picture (every large size shares that one size
// of the font), which is scaled up where the word shows; the pictures are kept, least
// recently used going first past HtmlView::kMaxPictographPictureBytes. Any thread.
class PictographPictures {
 public:
  static PictographPictures& shared() {
    static auto* pictures = new PictographPictures();
    return *pictures;
  }

  // Draws `text` in `description` (its size in user units) with the layout's origin at
  // (x, y) of `cr`, in the colour of its source.
  void draw(cairo_t* cr, const char* text, const PangoFontDescription* description, double x, double y) {
    const double size = pango_font_description_get_size(description) / double(PANGO_SCALE);
    if (size <= 0) return;
    double red = 0, green = 0, blue = 0, alpha = 1;
    cairo_pattern_get_rgba(cairo_get_source(cr), &red, &green, &blue, &alpha);
    char* font = pango_font_description_to_string(description);
    char colour[48];
    std::snprintf(colour, sizeof colour, "|%.3f,%.3f,%.3f,%.3f|", red, green, blue, alpha);
    std::string key = std::string(font) + colour + text;
    g_free(font);
    drawn_.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard lock(mutex_);
    auto found = pictures_.find(key);
    if (found == pictures_.end()) {
      Picture picture = make(text, description, red, green, blue, alpha);
      if (!picture.surface) return;
      picture.bytes += key.size();
      if (picture.bytes > HtmlView::kMaxPictographPictureBytes / 4) {
        paint(cr, picture, size, x, y);  // too large to keep
        cairo_surface_destroy(picture.surface);
        return;
      }
      lru_.push_front(key);
      picture.lru = lru_.begin();
      bytes_ += picture.bytes;
      found = pictures_.emplace(std::move(key), picture).first;
      while (bytes_ > HtmlView::kMaxPictographPictureBytes && lru_.size() > 1) {
        const auto oldest = pictures_.find(lru_.back());
        bytes_ -= oldest->second.bytes;
        cairo_surface_destroy(oldest->second.surface);
        pictures_.erase(oldest);
        lru_.pop_back();
      }
    } else {
      lru_.splice(lru_.begin(), lru_, found->second.lru);
    }
    paint(cr, found->second, size, x, y);
  }

  std::uint64_t drawn() const { return drawn_.load(std::memory_order_relaxed); }
  std::size_t bytes() {
    std::lock_guard lock(mutex_);
    return bytes_;
  }

 private:
  struct Picture {
    cairo_surface_t* surface = nullptr;
    double glyphPixels = 0;        // the font's size in the picture
    double left = 0, top = 0;      // the picture's origin from the layout's, in its pixels
    std::size_t bytes = 0;
    std::list<std::string>::iterator lru;
  };

  // The word with its glyphs at kMaxRasterisedGlyphPixels (less for a word so long that its
  // picture would pass 4,096 pixels across).
  static Picture make(const char* text, const PangoFontDescription* description, double red, double green, double blue,
                      double alpha) {
    Picture picture;
    const double size = pango_font_description_get_size(description) / double(PANGO_SCALE);
    PangoFontDescription* small = pango_font_description_copy(description);
    PangoFontMap* fonts = pango_cairo_font_map_get_default();
    PangoContext* context = pango_font_map_create_context(fonts);
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_text(layout, text, -1);
    PangoRectangle ink, logical;
    double glyphPixels = kMaxRasterisedGlyphPixels;
    for (int attempt = 0; attempt < 2; ++attempt) {
      pango_font_description_set_absolute_size(small, glyphPixels * PANGO_SCALE);
      pango_layout_set_font_description(layout, small);
      pango_layout_get_pixel_extents(layout, &ink, &logical);
      const int across = std::max(ink.x + ink.width, logical.x + logical.width) - std::min(ink.x, logical.x);
      if (across <= 4096) break;
      glyphPixels = std::max(1.0, glyphPixels * 4096 / across);
    }
    const int left = std::min(ink.x, logical.x) - 1, top = std::min(ink.y, logical.y) - 1;
    const int width = std::max(ink.x + ink.width, logical.x + logical.width) - left + 1;
    const int height = std::max(ink.y + ink.height, logical.y + logical.height) - top + 1;
    if (width > 0 && height > 0 && width <= 8192 && height <= 8192 && size > 0) {
      cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
      cairo_t* cr = cairo_create(surface);
      cairo_set_source_rgba(cr, red, green, blue, alpha);
      cairo_move_to(cr, -left, -top);
      pango_cairo_update_context(cr, context);
      pango_layout_context_changed(layout);
      pango_cairo_show_layout(cr, layout);
      cairo_destroy(cr);
      if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        picture.surface = surface;
        picture.glyphPixels = glyphPixels;
        picture.left = left;
        picture.top = top;
        picture.bytes = std::size_t(cairo_image_surface_get_stride(surface)) * std::size_t(height);
      } else {
        cairo_surface_destroy(surface);
      }
    }
    g_object_unref(layout);
    g_object_unref(context);
    pango_font_description_free(small);
    return picture;
  }

  static void paint(cairo_t* cr, const Picture& picture, double size, double x, double y) {
    const double shrink = picture.glyphPixels / size;  // the picture's pixels in a user unit
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, 1 / shrink, 1 / shrink);
    cairo_set_source_surface(cr, picture.surface, picture.left, picture.top);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
  }

  std::mutex mutex_;
  std::unordered_map<std::string, Picture> pictures_;
  std::list<std::string> lru_;
  std::size_t bytes_ = 0;
  std::atomic<std::uint64_t> drawn_{0};
};

// Thrown from the engine's calls into the container when the layout ran past its deadline
// or was replaced; the engine's objects free themselves on the way out.
struct LayoutOverrun {};


litehtml::context& sharedContext() {
  static litehtml::context* context = [] {
    auto* c = new litehtml::context();
    c->load_master_stylesheet(kMasterCss);
    return c;
  }();
  return *context;
}

}  // namespace

// What one drawing of a laid-out page paints, gathered instead of painting (HtmlViewBounds).
struct DrawTally {
  double band = HtmlViewBounds::kDrawBand;
  double height = 0;           // the page's
  double pageWidth = 0;
  std::vector<double> area;    // painted per band, with `startArea` carrying spans over many bands
  std::vector<double> startArea;
  std::unordered_set<std::uint64_t> glyphs;  // font index << 32 | character
  std::unordered_set<litehtml::uint_ptr> fonts;
  double glyphWeight = 0;
  std::size_t calls = 0;
  // What drawing the text shapes again each time: its bytes, and the runs of one writing
  // system inside the words (each is itemised and shaped on its own, with its own fonts).
  std::size_t textBytes = 0;
  std::size_t scriptRuns = 0;

  DrawTally(double pageWidth, double pageHeight) : height(std::max(1.0, pageHeight)), pageWidth(pageWidth) {
    // At most 4096 bands: a page may claim any height.
    band = std::max(band, std::ceil(height / 4096));
    const auto bands = std::size_t(std::ceil(height / band)) + 1;
    area.assign(bands, 0);
    startArea.assign(bands + 1, 0);
  }
  // A box of `width` over [y, y + h): each band gets the part inside it; the bands it covers
  // whole get theirs through a running sum, so a tall box costs the same as a short one.
  void paint(double x, double y, double w, double h) {
    ++calls;
    // Only what lands on the page counts: text or boxes may reach past its sides.
    const double width = std::min(x + w, pageWidth) - std::max(x, 0.0);
    if (width <= 0 || h <= 0) return;
    const double top = std::clamp(y, 0.0, height), bottom = std::clamp(y + h, 0.0, height);
    if (bottom <= top) return;
    const auto first = std::size_t(top / band), last = std::min(area.size() - 1, std::size_t(bottom / band));
    if (first == last) {
      area[first] += width * (bottom - top);
      return;
    }
    area[first] += width * ((first + 1) * band - top);
    area[last] += width * (bottom - last * band);
    if (last > first + 1) {
      startArea[first + 1] += width * band;
      startArea[last] -= width * band;
    }
  }
  double worstBand() {
    double running = 0, worst = 0;
    for (std::size_t i = 0; i < area.size(); ++i) {
      running += startArea[i];
      worst = std::max(worst, area[i] + running);
    }
    return worst;
  }
};

// What the engine asks of its surroundings while it parses, lays out and draws one page.
// It measures text with the font map of the thread that made it (Pango keeps one per
// thread), and only that thread lays the page out; the main thread draws it with its own.
// It knows the view only by its size.
class HtmlView::Container : public litehtml::document_container {
 public:
  Container(int width, int height, std::string baseURL, const std::atomic<bool>* replaced)
      : baseURL(std::move(baseURL)), width_(width), height_(height), replaced_(replaced) {
    pango_ = pango_font_map_create_context(pango_cairo_font_map_get_default());
  }
  ~Container() {
    document.reset();
    for (auto& f : fonts_) pango_font_description_free(f.description);
    g_object_unref(pango_);
  }

  // For `budget` of the calling thread's processor time from now: past it (or once replaced)
  // the engine's next call here throws. Processor time, not the wall's: a busy machine does not
  // make a page dearer, so it never turns an ordinary page away.
  void setDeadline(std::chrono::milliseconds budget) {
    deadline_ = threadCpuNow() + std::chrono::duration_cast<std::chrono::nanoseconds>(budget);
    checks_ = 0;
  }
  void liftDeadline() {
    deadline_ = std::chrono::nanoseconds::max();
    replaced_ = nullptr;
  }
  void setSize(int width, int height) {
    width_ = width;
    height_ = height;
  }

  // Draws the laid-out page once without painting, and says the drawing bound it passes
  // (empty when within them all).
  std::string drawBoundPassed() {
    if (!document) return {};
    tally_ = std::make_unique<DrawTally>(std::max(1, width_), document->height());
    document->draw(0, 0, 0, nullptr);
    const auto tally = std::move(tally_);
    if (int(tally->fonts.size()) > HtmlViewBounds::kMaxDrawnFonts) {
      return "it draws more than " + std::to_string(HtmlViewBounds::kMaxDrawnFonts) + " fonts";
    }
    if (tally->glyphWeight > HtmlViewBounds::kMaxGlyphWeight) {
      return "its text takes too much memory to draw (fonts too large or too many)";
    }
    if (tally->worstBand() > HtmlViewBounds::kMaxOverdraw * std::max(1, width_) * tally->band) {
      return "its boxes are drawn over each other too many times";
    }
    drawCalls = tally->calls;
    glyphWeight = tally->glyphWeight;
    textBytes = tally->textBytes;
    scriptRuns = tally->scriptRuns;
    return {};
  }
  // What one drawing of the whole page paints, its glyphs' weight and the text it shapes,
  // once weighed.
  std::size_t drawCalls = 0;
  double glyphWeight = 0;
  std::size_t textBytes = 0;
  std::size_t scriptRuns = 0;

  litehtml::uint_ptr create_font(const litehtml::tchar_t* faceName, int size, int weight, litehtml::font_style italic,
                                 unsigned int decoration, litehtml::font_metrics* fm) override {
    checkDeadline();
    FontEntry entry;
    entry.description = pango_font_description_new();
    const std::string face = faceName ? faceName : "";
    const bool mono = face.find("mono") != std::string::npos;
    pango_font_description_set_family(entry.description, mono ? "monospace" : kFamily);
    pango_font_description_set_absolute_size(entry.description, std::max(1, size) * double(PANGO_SCALE));
    pango_font_description_set_weight(entry.description, PangoWeight(std::clamp(weight, 100, 1000)));
    pango_font_description_set_style(entry.description,
                                     italic == litehtml::fontStyleItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    entry.decoration = decoration;
    PangoFontMetrics* metrics = pango_context_get_metrics(pango_, entry.description, nullptr);
    entry.ascent = int(std::lround(toPx(pango_font_metrics_get_ascent(metrics))));
    entry.descent = int(std::lround(toPx(pango_font_metrics_get_descent(metrics))));
    pango_font_metrics_unref(metrics);
    if (fm) {
      fm->ascent = entry.ascent;
      fm->descent = entry.descent;
      fm->height = entry.ascent + entry.descent;
      fm->x_height = int(std::lround(entry.ascent * 0.55));
      fm->draw_spaces = italic == litehtml::fontStyleItalic || decoration != 0;
    }
    fonts_.push_back(std::move(entry));
    return fonts_.size();
  }
  void delete_font(litehtml::uint_ptr) override {}

  PangoLayout* layout(const char* text, litehtml::uint_ptr font) {
    PangoLayout* l = pango_layout_new(pango_);
    pango_layout_set_text(l, text ? text : "", -1);
    if (const FontEntry* f = fontOf(font)) pango_layout_set_font_description(l, f->description);
    return l;
  }

  int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr font) override {
    checkDeadline();
    FontEntry* f = font == 0 || font > fonts_.size() ? nullptr : &fonts_[font - 1];
    const std::string word = text ? text : "";
    if (f) {
      if (auto found = f->widths.find(word); found != f->widths.end()) return found->second;
    }
    PangoLayout* l = layout(text, font);
    int width = 0, height = 0;
    pango_layout_get_pixel_size(l, &width, &height);
    g_object_unref(l);
    if (f && f->widths.size() < kMaxMeasuredWords) f->widths.emplace(word, width);
    return width;
  }

  void draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr font,
                 litehtml::web_color color, const litehtml::position& pos) override {
    auto* cr = reinterpret_cast<cairo_t*>(hdc);
    const FontEntry* f = fontOf(font);
    if (tally_ && f) {
      tallyText(text, font, *f, pos);
      return;
    }
    if (!cr || !f) return;
    PangoLayout* l = pango_cairo_create_layout(cr);
    pango_layout_set_text(l, text ? text : "", -1);
    pango_layout_set_font_description(l, f->description);
    const double baseline = pos.bottom() - f->descent;
    cairo_save(cr);
    setColor(cr, color);
    cairo_move_to(cr, pos.x, baseline - toPx(pango_layout_get_baseline(l)));
    // A glyph drawn is rasterised once and kept by the font, for every page after too (some
    // 16,000 glyphs, whatever their size): large ones are filled from their outlines instead,
    // which are kept small. Large pictographs (a colour font has no outlines) are drawn small
    // into a picture that is scaled up (PictographPictures).
    cairo_matrix_t matrix;
    cairo_get_matrix(cr, &matrix);
    const double pixels = pango_font_description_get_size(f->description) / double(PANGO_SCALE) *
                          std::hypot(matrix.xx, matrix.yx);
    if (pixels > kMaxRasterisedGlyphPixels && !hasPictograph(text)) {
      pango_cairo_layout_path(cr, l);
      cairo_fill(cr);
      outlinedWords.fetch_add(1, std::memory_order_relaxed);
    } else if (pixels > kMaxRasterisedGlyphPixels) {
      PictographPictures::shared().draw(cr, text ? text : "", f->description, pos.x,
                                        baseline - toPx(pango_layout_get_baseline(l)));
    } else {
      pango_cairo_show_layout(cr, l);
    }
    int width = 0, height = 0;
    pango_layout_get_pixel_size(l, &width, &height);
    if (f->decoration & litehtml::font_decoration_underline) {
      cairo_rectangle(cr, pos.x, baseline + 1, width, 1);
      cairo_fill(cr);
    }
    if (f->decoration & litehtml::font_decoration_linethrough) {
      cairo_rectangle(cr, pos.x, baseline - f->ascent * 0.35, width, 1);
      cairo_fill(cr);
    }
    cairo_restore(cr);
    g_object_unref(l);
  }

  int pt_to_px(int pt) const override { return pt * 4 / 3; }
  int get_default_font_size() const override { return 16; }
  const litehtml::tchar_t* get_default_font_name() const override { return kFamily; }

  void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override {
    auto* cr = reinterpret_cast<cairo_t*>(hdc);
    if (tally_) tally_->paint(marker.pos.x, marker.pos.y, marker.pos.width, marker.pos.height);
    if (!cr) return;
    cairo_save(cr);
    setColor(cr, marker.color);
    const double r = std::max(1.5, marker.pos.width / 2.0 - 1);
    cairo_arc(cr, marker.pos.x + marker.pos.width / 2.0, marker.pos.y + marker.pos.height / 2.0, r, 0, 2 * M_PI);
    if (marker.marker_type == litehtml::list_style_type_circle) {
      cairo_set_line_width(cr, 1);
      cairo_stroke(cr);
    } else {
      cairo_fill(cr);
    }
    cairo_restore(cr);
  }

  void load_image(const litehtml::tchar_t*, const litehtml::tchar_t*, bool) override {}
  void get_image_size(const litehtml::tchar_t*, const litehtml::tchar_t*, litehtml::size& sz) override {
    sz.width = 0;
    sz.height = 0;
  }

  void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override {
    auto* cr = reinterpret_cast<cairo_t*>(hdc);
    if (tally_ && bg.color.alpha != 0) tally_->paint(bg.clip_box.x, bg.clip_box.y, bg.clip_box.width, bg.clip_box.height);
    if (!cr || bg.color.alpha == 0) return;
    cairo_save(cr);
    setColor(cr, bg.color);
    cairo_rectangle(cr, bg.clip_box.x, bg.clip_box.y, bg.clip_box.width, bg.clip_box.height);
    cairo_fill(cr);
    cairo_restore(cr);
  }

  void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& b, const litehtml::position& p, bool) override {
    auto* cr = reinterpret_cast<cairo_t*>(hdc);
    if (tally_) {
      // Top and bottom sides whole; the left and right ones along the height.
      tally_->paint(p.x, p.y, p.width, std::min<double>(p.height, b.top.width + b.bottom.width));
      tally_->paint(p.x, p.y, std::min<double>(p.width, b.left.width + b.right.width), p.height);
    }
    if (!cr) return;
    auto side = [cr](const litehtml::border& border, double x, double y, double w, double h) {
      if (border.width <= 0 || border.style == litehtml::border_style_none ||
          border.style == litehtml::border_style_hidden || border.color.alpha == 0) {
        return;
      }
      setColor(cr, border.color);
      cairo_rectangle(cr, x, y, w, h);
      cairo_fill(cr);
    };
    cairo_save(cr);
    side(b.top, p.x, p.y, p.width, b.top.width);
    side(b.bottom, p.x, p.bottom() - b.bottom.width, p.width, b.bottom.width);
    side(b.left, p.x, p.y, b.left.width, p.height);
    side(b.right, p.right() - b.right.width, p.y, b.right.width, p.height);
    cairo_restore(cr);
  }

  void set_caption(const litehtml::tchar_t* caption) override { title = caption ? caption : ""; }
  void set_base_url(const litehtml::tchar_t* base) override {
    if (base && *base) baseURL = resolveURL(baseURL, base);
  }
  void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
  void on_anchor_click(const litehtml::tchar_t*, const litehtml::element::ptr&) override {}
  void set_cursor(const litehtml::tchar_t*) override {}
  void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override {
    if (tt == litehtml::text_transform_uppercase) {
      for (auto& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    } else if (tt == litehtml::text_transform_lowercase) {
      for (auto& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  // External style sheets are not fetched: a page styles itself with <style>.
  void import_css(litehtml::tstring&, const litehtml::tstring&, litehtml::tstring&) override {}
  void set_clip(const litehtml::position&, const litehtml::border_radiuses&, bool, bool) override {}
  void del_clip() override {}
  void get_client_rect(litehtml::position& client) const override {
    client.x = 0;
    client.y = 0;
    client.width = width_;
    client.height = height_;
  }
  std::shared_ptr<litehtml::element> create_element(const litehtml::tchar_t*, const litehtml::string_map&,
                                                    const std::shared_ptr<litehtml::document>&) override {
    return nullptr;
  }
  void get_media_features(litehtml::media_features& media) const override {
    media.type = litehtml::media_type_screen;
    media.width = width_;
    media.height = height_;
    media.device_width = media.width;
    media.device_height = media.height;
    media.color = 8;
    media.monochrome = 0;
    media.color_index = 256;
    media.resolution = 96;
  }
  void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override {
    language = "en";
    culture = "";
  }

  std::shared_ptr<litehtml::document> document;
  std::string title;
  std::string baseURL;

 private:
  void checkDeadline() {
    if (replaced_ && replaced_->load(std::memory_order_relaxed)) throw LayoutOverrun{};
    // The thread's clock is a system call: read it at every 8th call.
    if (deadline_ != std::chrono::nanoseconds::max() && (++checks_ & 7u) == 0 && threadCpuNow() > deadline_) {
      throw LayoutOverrun{};
    }
  }
  static std::chrono::nanoseconds threadCpuNow() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
  }
  const FontEntry* fontOf(litehtml::uint_ptr font) const {
    if (font == 0 || font > fonts_.size()) return nullptr;
    return &fonts_[font - 1];
  }
  void tallyText(const char* text, litehtml::uint_ptr font, const FontEntry& f, const litehtml::position& pos) {
    tally_->paint(pos.x, pos.y, pos.width, pos.height);
    tally_->fonts.insert(font);
    const double size = pango_font_description_get_size(f.description) / double(PANGO_SCALE);
    GUnicodeScript run = G_UNICODE_SCRIPT_COMMON;
    const char* start = text ? text : "";
    const char* c = start;
    while (*c) {
      const gunichar ch = g_utf8_get_char_validated(c, -1);
      if (ch == gunichar(-1) || ch == gunichar(-2)) {
        ++c;
        continue;
      }
      if (!g_unichar_isspace(ch) && tally_->glyphs.insert(std::uint64_t(font) << 32 | ch).second) {
        tally_->glyphWeight += size * size;
      }
      // Marks and punctuation go with the run they are in.
      const GUnicodeScript script = g_unichar_get_script(ch);
      if (script != G_UNICODE_SCRIPT_COMMON && script != G_UNICODE_SCRIPT_INHERITED && script != run) {
        if (run != G_UNICODE_SCRIPT_COMMON) ++tally_->scriptRuns;
        run = script;
      }
      c = g_utf8_next_char(c);
    }
    tally_->textBytes += std::size_t(c - start);
  }
  int width_;
  int height_;
  const std::atomic<bool>* replaced_;
  std::chrono::nanoseconds deadline_ = std::chrono::nanoseconds::max();
  std::uint32_t checks_ = 0;
  PangoContext* pango_ = nullptr;
  std::vector<FontEntry> fonts_;
  std::unique_ptr<DrawTally> tally_;
};

// A laid-out page and what it says about itself.
struct HtmlView::Page {
  std::unique_ptr<Container> container;
  foundation::Status status;
  bool onLayoutThread = false;  // made, laid out and let go of there
  std::size_t elements = 0;     // the engine walks them all for every tile it draws
  std::vector<Tile> tiles;      // drawn before it is shown
  std::atomic<bool> retired{false};  // replaced in its view: tiles asked of it are not drawn
  // Few enough boxes and draws that the main thread may draw a tile itself.
  bool cheapToDraw() const {
    return container->drawCalls <= kCheapDrawCalls && elements <= kCheapElements &&
           container->glyphWeight <= kCheapGlyphWeight && container->textBytes <= kCheapTextBytes &&
           container->scriptRuns <= kCheapScriptRuns;
  }
  static constexpr std::size_t kCheapDrawCalls = 1500;
  static constexpr std::size_t kCheapElements = 3000;
  static constexpr double kCheapGlyphWeight = 1e6;  // rasterising large glyphs takes milliseconds each
  // Every drawing shapes its words again: a few draws may hold a megabyte of words, or
  // words that change writing system at every character (200 such words of 9 kB took 150 ms
  // to draw in one tile).
  static constexpr std::size_t kCheapTextBytes = 64u << 10;
  static constexpr std::size_t kCheapScriptRuns = 500;
};

HtmlView::HtmlView(const Rect& frame) : View(frame) {
  setBackgroundColor(Color::whiteColor());
  // The first tiles are drawn before the view has drawn at all: at the screen's scale.
  lastScale_ = Screen::main().scale();
}

namespace {

std::string escapedText(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '&') out += "&amp;";
    else out += c;
  }
  return out;
}

}  // namespace

namespace {

std::string notShownPage(const std::string& message) {
  return "<html><head><title>无法显示此页面</title></head><body><h3>无法显示此页面</h3><p>" + escapedText(message) +
         "</p></body></html>";
}

// What the parsed page, its styles applied, will cost: floats placed beside each other (the
// layout compares each with those before it), and the words inside inline elements (each
// inline element gathers the boxes of every word inside it, in the layout and again in
// every frame drawn). Empty when within the bounds, else the bound passed.
std::string styledBoundPassed(const litehtml::element::ptr& root, std::size_t& elements) {
  int floats = 0;
  double inlineWork = 0;
  std::vector<std::pair<litehtml::element::ptr, int>> pending{{root, 0}};
  while (!pending.empty()) {
    auto [element, inlines] = std::move(pending.back());
    pending.pop_back();
    if (!element) continue;
    ++elements;
    const litehtml::style_display display = element->get_display();
    if (display == litehtml::display_inline_text) inlineWork += inlines;
    if (display == litehtml::display_inline) ++inlines;
    if (element->get_float() != litehtml::float_none && ++floats > HtmlViewBounds::kMaxFloats) {
      return "it has more than " + std::to_string(HtmlViewBounds::kMaxFloats) + " floating boxes";
    }
    if (inlineWork > HtmlViewBounds::kMaxInlineWork) return "its words nest too deep in inline elements";
    const auto children = element->get_children_count();
    for (std::size_t i = 0; i < children; ++i) pending.emplace_back(element->get_child(int(i)), inlines);
  }
  return {};
}

// The page to show for `html`: laid out at `width` when it is within the bounds and its
// layout ends by the deadline, else the short page that says why. Any thread.
std::shared_ptr<HtmlView::Page> buildPage(const std::string& html, const std::string& baseURL, int width, int height,
                                         const std::atomic<bool>* replaced, std::string_view masterCss) {
  auto page = std::make_shared<HtmlView::Page>();
  page->container = std::make_unique<HtmlView::Container>(width, height, baseURL, replaced);
  auto& container = *page->container;
  container.setDeadline(std::chrono::milliseconds(HtmlView::kLayoutDeadlineMs));
  std::string passed = htmlBoundPassed(html, masterCss);
  if (passed.empty()) {
    try {
      container.document = litehtml::document::createFromString(html.c_str(), &container, &sharedContext());
      if (container.document) passed = styledBoundPassed(container.document->root(), page->elements);
      if (container.document && passed.empty()) {
        container.document->render(std::max(1, width));
        passed = container.drawBoundPassed();
      }
    } catch (const LayoutOverrun&) {
      container.document.reset();
      passed = "it takes too long to lay out";
    }
  }
  if (!passed.empty()) {
    const std::string message = "this page is not shown: " + passed;
    page->status = foundation::Error{"ui.html", 1, message};
    container.liftDeadline();
    container.document.reset();
    container.title.clear();
    container.baseURL = baseURL;
    container.document =
        litehtml::document::createFromString(notShownPage(message).c_str(), &container, &sharedContext());
    container.document->render(std::max(1, width));
    container.drawCalls = 0;
    container.glyphWeight = 0;
    container.textBytes = 0;
    container.scriptRuns = 0;
    page->elements = 0;
  }
  container.liftDeadline();
  return page;
}

// Pages are laid out, and let go of, one at a time on this thread. It is never joined: the
// process may end while it works.
foundation::SerialQueue& layoutQueue() {
  static auto* queue = new foundation::SerialQueue("kwl.html-layout");
  return *queue;
}

void release(std::shared_ptr<HtmlView::Page> page) {
  if (page && page->onLayoutThread) layoutQueue().async([page = std::move(page)]() mutable { page.reset(); });
}

std::atomic<std::uint64_t> drawnTiles{0};

// Tile `index` of the laid-out page: the page's band [index, index + 1) * kTileHeight at
// `width` points, at `scale` pixels a point, transparent where the page draws nothing. On the
// thread that laid the page out, or on the main thread.
std::shared_ptr<const Image> drawTile(HtmlView::Page& page, int index, double scale, int width) {
  constexpr double kTile = HtmlView::kTileHeight;
  const int pw = std::max(1, int(std::ceil(width * scale)));
  const int ph = std::max(1, int(std::ceil(kTile * scale)));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, scale, scale);
  cairo_translate(cr, 0, -index * kTile);
  const litehtml::position clip(0, int(index * kTile), width, int(kTile));
  if (page.container->document) page.container->document->draw(reinterpret_cast<litehtml::uint_ptr>(cr), 0, 0, &clip);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  drawnTiles.fetch_add(1);
  return Image::adoptSurface(surface, scale);
}

// The tiles that show first: the top of the page, about a window's height.
void drawFirstTiles(HtmlView::Page& page, double scale, int width) {
  if (!page.container->document) return;
  const int last = std::min(int(page.container->document->height() / HtmlView::kTileHeight), 1);
  for (int i = 0; i <= last; ++i) page.tiles.push_back({i, scale, width, drawTile(page, i, scale, width), 0});
}

}  // namespace

HtmlView::~HtmlView() {
  if (pending_) pending_->store(true);
  release(std::move(page_));
}

std::uint64_t HtmlView::tilesDrawn() { return drawnTiles.load(); }
std::uint64_t HtmlView::wordsDrawnFromOutlines() { return outlinedWords.load(); }
std::uint64_t HtmlView::pictographWordsDrawn() { return PictographPictures::shared().drawn(); }
std::size_t HtmlView::pictographPictureBytes() { return PictographPictures::shared().bytes(); }

void HtmlView::show(std::shared_ptr<Page> page) {
  auto old = std::exchange(page_, std::move(page));
  if (old) old->retired = true;
  title_ = page_->container->title;
  baseURL_ = page_->container->baseURL;
  tiles_ = std::move(page_->tiles);
  page_->tiles.clear();
  pendingTiles_.clear();
  release(std::move(old));
  setNeedsDisplay();
}

foundation::Status HtmlView::loadHTML(std::string_view html, std::string baseURL) {
  if (pending_) pending_->store(true);
  pending_.reset();
  pendingDone_ = nullptr;
  background_ = false;
  source_.clear();
  sourceURL_ = baseURL;
  auto page = buildPage(std::string(html), baseURL, std::max(1, int(bounds().width())), int(bounds().height()),
                        nullptr, kMasterCss);
  const foundation::Status status = page->status;
  show(std::move(page));
  return status;
}

void HtmlView::loadHTMLInBackground(std::string html, std::string baseURL,
                                    std::function<void(foundation::Status)> done) {
  background_ = true;
  source_ = std::move(html);
  sourceURL_ = std::move(baseURL);
  pendingDone_ = std::move(done);
  layOutInBackground();
}

void HtmlView::layOutInBackground() {
  if (pending_) pending_->store(true);
  auto replaced = std::make_shared<std::atomic<bool>>(false);
  pending_ = replaced;
  std::weak_ptr<HtmlView> weak = sharedAs<HtmlView>();
  const int width = std::max(1, int(bounds().width()));
  const int height = int(bounds().height());
  layoutQueue().async([weak, replaced, width, height, scale = lastScale_, html = source_, url = sourceURL_] {
    if (replaced->load()) return;
    auto page = buildPage(html, url, width, height, replaced.get(), kMasterCss);
    page->onLayoutThread = true;
    if (!replaced->load()) drawFirstTiles(*page, scale, width);
    foundation::mainQueue().async([weak, replaced, page]() mutable {
      auto self = weak.lock();
      if (!self || replaced->load() || self->pending_ != replaced) {
        release(std::move(page));
        return;
      }
      self->pending_.reset();
      const foundation::Status status = page->status;
      self->show(std::move(page));
      if (auto done = std::exchange(self->pendingDone_, nullptr)) {
        done(status);
      } else if (self->onRelaidOut) {
        self->onRelaidOut();
      }
    });
  });
}

void HtmlView::relayout() {
  if (background_) {
    layOutInBackground();
    return;
  }
  if (!page_ || !page_->container->document) return;
  const auto page = page_;  // kept while a note may replace it
  auto& container = *page->container;
  const int width = std::max(1, int(bounds().width()));
  container.setSize(width, int(bounds().height()));
  container.setDeadline(std::chrono::milliseconds(kLayoutDeadlineMs));
  try {
    container.document->render(width);
  } catch (const LayoutOverrun&) {
    show(buildPage(notShownPage("this page is not shown: it takes too long to lay out"), sourceURL_, width,
                   int(bounds().height()), nullptr, kMasterCss));
    page_->status = foundation::Error{"ui.html", 1, "this page is not shown: it takes too long to lay out"};
  }
  container.liftDeadline();
  tiles_.clear();
  pendingTiles_.clear();
  setNeedsDisplay();
}

double HtmlView::documentHeight() const {
  return page_ && page_->container->document ? page_->container->document->height() : 0;
}

std::string HtmlView::documentText() const {
  std::string text;
  if (page_ && page_->container->document && page_->container->document->root()) {
    page_->container->document->root()->get_text(text);
  }
  return text;
}

void HtmlView::setFrame(const Rect& frame) {
  const bool widthChanged = frame.width() != this->frame().width();
  View::setFrame(frame);
  if (widthChanged && (page_ || pending_)) relayout();
}

void HtmlView::draw(GraphicsContext& context, const Rect& rect) {
  View::draw(context, rect);
  if (!page_ || !page_->container->document) return;
  // Only the tiles that show are drawn: a long page's view is far taller than the window.
  double y1 = rect.origin.y, y2 = rect.origin.y + rect.height();
  if (cairo_t* cr = context.cairo()) {
    double cx1 = 0, cy1 = 0, cx2 = 0, cy2 = 0;
    cairo_clip_extents(cr, &cx1, &cy1, &cx2, &cy2);
    if (cx2 <= std::max(0.0, cx1) || cx1 >= bounds().width()) return;
    y1 = std::max(y1, cy1);
    y2 = std::min(y2, cy2);
  }
  y1 = std::max(y1, 0.0);
  y2 = std::min(y2, page_->container->document->height() + 0.0);
  if (y2 <= y1) return;
  lastScale_ = context.scale();
  frameStart_ = useClock_ + 1;
  const int width = std::max(1, int(bounds().width()));
  const int first = int(std::floor(y1 / kTileHeight));
  const int last = int(std::floor((y2 - 1e-6) / kTileHeight));
  for (int i = first; i <= last; ++i) {
    if (auto image = tile(i, lastScale_, width)) context.drawImage(*image, Rect{0, i * kTileHeight, double(width), kTileHeight});
  }
}

std::shared_ptr<const Image> HtmlView::tile(int index, double scale, int width) {
  for (auto& t : tiles_) {
    if (t.index == index && t.scale == scale && t.width == width) {
      t.used = ++useClock_;
      return t.image;
    }
  }
  // A page that may cost more than a frame to draw is drawn on the layout thread; until its
  // tile is there, the view shows its background.
  if (page_->onLayoutThread && !page_->cheapToDraw()) {
    requestTile(index, scale, width);
    return nullptr;
  }
  auto image = drawTile(*page_, index, scale, width);
  keep({index, scale, width, image, 0});
  return image;
}

void HtmlView::keep(Tile tile) {
  tile.used = ++useClock_;
  tiles_.push_back(std::move(tile));
  auto bytes = [](const Tile& t) { return std::size_t(t.image ? t.image->pixelWidth() : 0) * (t.image ? t.image->pixelHeight() : 0) * 4; };
  std::size_t total = 0;
  for (const auto& t : tiles_) total += bytes(t);
  // The least recently drawn go first; those of the frame being drawn stay.
  while (total > kMaxTileBytes) {
    auto oldest = std::min_element(tiles_.begin(), tiles_.end(), [](const Tile& a, const Tile& b) { return a.used < b.used; });
    if (oldest == tiles_.end() || oldest->used >= frameStart_) break;
    total -= bytes(*oldest);
    tiles_.erase(oldest);
  }
}

void HtmlView::requestTile(int index, double scale, int width) {
  for (const auto& t : pendingTiles_) {
    if (t.index == index && t.scale == scale && t.width == width) return;
  }
  pendingTiles_.push_back({index, scale, width, nullptr, 0});
  std::weak_ptr<HtmlView> weak = sharedAs<HtmlView>();
  layoutQueue().async([weak, page = page_, index, scale, width]() mutable {
    std::shared_ptr<const Image> image;
    if (!page->retired.load()) image = drawTile(*page, index, scale, width);
    foundation::mainQueue().async([weak, page = std::move(page), index, scale, width, image]() mutable {
      auto self = weak.lock();
      if (self && image && self->page_ == page) {
        std::erase_if(self->pendingTiles_, [&](const Tile& t) {
          return t.index == index && t.scale == scale && t.width == width;
        });
        self->keep({index, scale, width, image, 0});
        self->setNeedsDisplay();
      }
      release(std::move(page));
    });
  });
}

void HtmlView::touchesBegan(const TouchSet& touches) {
  if (touches.empty() || !page_ || !page_->container->document) return View::touchesBegan(touches);
}

// The link under the finger, found by position: the page's :hover and :active styles are
// not applied (applying them matches its style sheets again, on this thread).
void HtmlView::touchesEnded(const TouchSet& touches) {
  if (touches.empty() || !page_ || !page_->container->document) return View::touchesEnded(touches);
  const Point p = touches.front()->locationInView(this);
  const auto root = page_->container->document->root();
  if (!root) return;
  std::string url;
  for (auto element = root->get_element_by_point(int(p.x), int(p.y), int(p.x), int(p.y)); element;
       element = element->parent()) {
    const litehtml::tchar_t* tag = element->get_tagName();
    const litehtml::tchar_t* href = element->get_attr("href");
    if (tag && std::string_view(tag) == "a" && href && *href) {
      url = resolveURL(baseURL_, href);
      break;
    }
  }
  if (!url.empty() && onLinkClicked) onLinkClicked(url);
}

namespace {

struct ParsedURL {
  std::string scheme;  // "https"
  std::string origin;  // "https://host:port"
  std::string path;    // "/a/b" (at least "/")
};

ParsedURL parse(std::string_view url) {
  ParsedURL out;
  const auto colon = url.find("://");
  if (colon == std::string_view::npos) return out;
  out.scheme = std::string(url.substr(0, colon));
  const auto hostStart = colon + 3;
  const auto pathStart = url.find_first_of("/?#", hostStart);
  out.origin = std::string(url.substr(0, pathStart));
  if (pathStart == std::string_view::npos || url[pathStart] != '/') {
    out.path.assign(1, '/');
  } else {
    const auto end = url.find_first_of("?#", pathStart);
    out.path = std::string(url.substr(pathStart, end == std::string_view::npos ? url.npos : end - pathStart));
  }
  return out;
}

bool hasScheme(std::string_view href) {
  const auto colon = href.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = href[i];
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  }
  return std::isalpha(static_cast<unsigned char>(href[0])) != 0;
}

std::string normalisedPath(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 1;
  while (start <= path.size()) {
    auto slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(start, slash - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (part != ".") {
      parts.push_back(part);
    }
    start = slash + 1;
  }
  // A path ending in "/." or "/.." names a folder.
  const bool folder = path.ends_with("/.") || path.ends_with("/..");
  std::string out;
  for (const auto& p : parts) out += "/" + p;
  if (out.empty() || folder) out += "/";
  return out;
}

}  // namespace

std::string resolveURL(std::string_view base, std::string_view href) {
  while (!href.empty() && std::isspace(static_cast<unsigned char>(href.front()))) href.remove_prefix(1);
  while (!href.empty() && std::isspace(static_cast<unsigned char>(href.back()))) href.remove_suffix(1);
  if (hasScheme(href)) return std::string(href);
  const ParsedURL b = parse(base);
  if (b.origin.empty()) return std::string(href);
  if (href.starts_with("//")) return b.scheme + ":" + std::string(href);
  if (href.empty()) {
    const auto hash = base.find('#');
    return std::string(base.substr(0, hash));
  }
  if (href.front() == '#') {
    const auto hash = base.find('#');
    return std::string(base.substr(0, hash)) + std::string(href);
  }
  if (href.front() == '?') return b.origin + b.path + std::string(href);
  std::string rest(href);
  std::string suffix;
  if (auto q = rest.find_first_of("?#"); q != std::string::npos) {
    suffix = rest.substr(q);
    rest = rest.substr(0, q);
  }
  std::string path;
  if (rest.front() == '/') {
    path = rest;
  } else {
    path = b.path.substr(0, b.path.rfind('/') + 1) + rest;
  }
  return b.origin + normalisedPath(path) + suffix;
}

std::vector<std::string> htmlInlineScripts(std::string_view html) {
  // Read in place, without a lower-cased copy: a page may be megabytes long.
  auto startsWith = [&html](std::size_t at, std::string_view word) {
    if (at + word.size() > html.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(html[at + i])) != word[i]) return false;
    }
    return true;
  };
  auto find = [&](std::string_view word, std::size_t from) {
    for (std::size_t at = html.find('<', from); at != std::string_view::npos; at = html.find('<', at + 1)) {
      if (startsWith(at, word)) return at;
    }
    return std::string_view::npos;
  };
  std::vector<std::string> scripts;
  std::size_t at = 0;
  while ((at = find("<script", at)) != std::string_view::npos) {
    const auto tagEnd = html.find('>', at);
    if (tagEnd == std::string_view::npos) break;
    std::string tag(html.substr(at, tagEnd - at));
    for (auto& c : tag) c = char(std::tolower(static_cast<unsigned char>(c)));
    const auto close = find("</script", tagEnd + 1);
    const auto bodyEnd = close == std::string_view::npos ? html.size() : close;
    const bool external = tag.find(" src") != std::string::npos || tag.find("\tsrc") != std::string::npos ||
                          tag.find("\nsrc") != std::string::npos;
    if (!external && tag.back() != '/') scripts.emplace_back(html.substr(tagEnd + 1, bodyEnd - tagEnd - 1));
    at = bodyEnd;
  }
  return scripts;
}

}  // namespace ui
