/*
 * Turns attributed text into Pango layouts, and measures and draws them through Cairo. One Engine,
 * made on first use, holds the font map, the context, the layout cache and the counters. A request
 * becomes a string key; a hit moves to the front of the recency list, and a miss is built, stored
 * and may push out older entries. The list, the map and the byte total describe the same set of
 * layouts and must change together. Two further routines work on plain strings without the engine:
 * one limits text before it is shown, the other counts what wrapping it involves.
 */
#include "platform/ui/TextLayout.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <list>
#include <map>
#include <unordered_map>
#include <vector>

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"

namespace ui {

namespace {

// Owns one reference to its layout and drops it in the destructor, so a copy would release the
// same layout twice. Entries are therefore handled through shared_ptr, which also lets a caller go
// on using one after the cache has evicted it.
struct Entry {
  PangoLayout* layout = nullptr;
  AttributedString text;  // keeps attachment images alive while the layout points at them
  Size size;
  double height = 0;  // of the lines shown
  // Recorded at insertion, so eviction subtracts exactly the amount that was added to the total.
  std::size_t textBytes = 0;
  std::list<std::string>::iterator lru;
  ~Entry() {
    if (layout) g_object_unref(layout);
  }
};

// Pango calls this for each shape attribute, here an attachment. With doPath it wants an outline
// rather than painting, and without data there is no image; the space reserved for the attachment
// stays in both cases.
void drawShape(cairo_t* cr, PangoAttrShape* attr, gboolean doPath, gpointer) {
  if (doPath || !attr->data) return;
  const auto* image = static_cast<const Image*>(attr->data);
  double x, y;
  // The current point is the shape's origin on the baseline. The rectangle is in Pango units, 1024
  // to a point, so a y of -16384 puts the top of the image 16 points above the baseline.
  cairo_get_current_point(cr, &x, &y);
  const Rect r{x + attr->logical_rect.x / double(PANGO_SCALE), y + attr->logical_rect.y / double(PANGO_SCALE),
               attr->logical_rect.width / double(PANGO_SCALE), attr->logical_rect.height / double(PANGO_SCALE)};
  GraphicsContext ctx(cr, 1);
  ctx.drawImage(*image, r);
}

class Engine {
 public:
  Engine() {
    fontMap_ = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    // The FreeType map is null when Cairo was built without that backend; the platform's default
    // map then takes its place.
    if (!fontMap_) fontMap_ = pango_cairo_font_map_new();
    // At 72 dots per inch one point is one user-space unit.
    pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(fontMap_), 72);
    context_ = pango_font_map_create_context(fontMap_);
    cairo_font_options_t* opts = cairo_font_options_create();
    cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context_, opts);
    cairo_font_options_destroy(opts);
    pango_context_set_round_glyph_positions(context_, FALSE);
    pango_cairo_context_set_shape_renderer(context_, drawShape, nullptr, nullptr);
  }
  ~Engine() {
    entries_.clear();
    g_object_unref(context_);
    g_object_unref(fontMap_);
  }

  std::shared_ptr<Entry> layoutFor(const AttributedString& text, const TextLayoutOptions& o) {
    std::string key = text.cacheKey();
    char buf[160];
    // The default colour belongs in the key because build() writes it into the layout's
    // attributes. Numbers are printed to three decimals, so widths of 100 and 100.0001 share a
    // layout.
    std::snprintf(buf, sizeof buf, "#%.3f/%d/%d/%d/%s/%.3f/%d/%08x", o.width, o.numberOfLines, int(o.lineBreakMode),
                  int(o.alignment), o.defaultFont.family.c_str(), o.defaultFont.pointSize, o.defaultFont.weight,
                  o.defaultColor.rgba8());
    key += buf;
    auto it = entries_.find(key);
    if (it != entries_.end()) {
      ++hits_;
      // splice moves the list node without copying it, so the iterator stored in the entry stays
      // valid and the hit costs no search.
      lru_.splice(lru_.begin(), lru_, it->second->lru);
      return it->second;
    }
    auto entry = build(text, o);
    ++created_;
    characters_ += text.length();
    lru_.push_front(key);
    entry->lru = lru_.begin();
    entry->textBytes = entry->text.text().size();
    cachedTextBytes_ += entry->textBytes;
    entries_[key] = entry;
    // A layout keeps some 60 bytes for each character it laid out: long texts (chat
    // bubbles of 2,000 characters, 115 kB each) are bounded by their text too.
    while ((entries_.size() > capacity_ || cachedTextBytes_ > kMaxCachedTextBytes) && lru_.size() > 1) {
      // The oldest key is at the back and the new one at the front. The size test in the loop
      // keeps the new entry even when its text alone exceeds the byte limit: a 2 MB text pushes
      // out all the others and stays until the next insertion. The map entry goes before the list
      // node, whose string is needed for the lookup.
      const auto oldest = entries_.find(lru_.back());
      cachedTextBytes_ -= oldest->second->textBytes;
      entries_.erase(oldest);
      lru_.pop_back();
    }
    return entry;
  }

  // Results are kept per font in a map of their own, which clear() leaves alone and no limit
  // trims.
  FontMetrics metrics(const Font& font) {
    char key[128];
    std::snprintf(key, sizeof key, "%s/%.3f/%d/%d", font.family.c_str(), font.pointSize, font.weight, int(font.italic));
    auto it = metrics_.find(key);
    if (it != metrics_.end()) return it->second;
    PangoFontDescription* desc = describe(font);
    PangoFontMetrics* m = pango_context_get_metrics(context_, desc, nullptr);
    FontMetrics out;
    out.ascender = pango_font_metrics_get_ascent(m) / double(PANGO_SCALE);
    // Pango gives the descent as a positive distance; FontMetrics keeps it negative.
    out.descender = -pango_font_metrics_get_descent(m) / double(PANGO_SCALE);
    const int h = pango_font_metrics_get_height(m);
    // Pango reports 0 when the font states no line height. An ascender of 12 and a descender of -3
    // then give 15.
    out.lineHeight = h > 0 ? h / double(PANGO_SCALE) : out.ascender - out.descender;
    pango_font_metrics_unref(m);
    pango_font_description_free(desc);
    metrics_[key] = out;
    return out;
  }

  // Empties the map, the list and the byte total together; the counters run on. An entry still
  // held by a caller survives until that caller lets it go.
  void clear() {
    entries_.clear();
    lru_.clear();
    cachedTextBytes_ = 0;
  }
  std::uint64_t created_ = 0;
  std::uint64_t characters_ = 0;
  std::uint64_t hits_ = 0;
  std::size_t capacity_ = 2048;
  std::size_t cachedTextBytes_ = 0;
  static constexpr std::size_t kMaxCachedTextBytes = 1u << 20;

 private:
  // The caller owns the result and must free it. The size is set as absolute, in Pango units, so
  // the font map's resolution does not scale it.
  static PangoFontDescription* describe(const Font& f) {
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, f.family.empty() ? Font::kSystemFamily : f.family.c_str());
    pango_font_description_set_absolute_size(d, f.pointSize * PANGO_SCALE);
    pango_font_description_set_weight(d, PangoWeight(f.weight));
    pango_font_description_set_style(d, f.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    return d;
  }

  // Maps a channel from 0..1 to Pango's 0..65535: 0.5 becomes 32768. Without the clamp a value
  // above 1 would wrap round in 16 bits.
  static guint16 c16(double v) { return guint16(std::lround(std::clamp(v, 0.0, 1.0) * 65535)); }

  std::shared_ptr<Entry> build(const AttributedString& text, const TextLayoutOptions& o) {
    auto e = std::make_shared<Entry>();
    // The copy comes first because everything below reads from it: the image pointers handed to
    // Pango must belong to the text this entry keeps, not to the caller's.
    e->text = text;
    PangoLayout* layout = pango_layout_new(context_);
    e->layout = layout;
    const std::string& s = e->text.text();
    pango_layout_set_text(layout, s.data(), int(s.size()));
    PangoFontDescription* base = describe(o.defaultFont);
    pango_layout_set_font_description(layout, base);
    pango_font_description_free(base);

    PangoAttrList* attrs = pango_attr_list_new();
    const std::size_t len = e->text.length();
    std::optional<ParagraphStyle> paragraph = e->text.paragraphStyle();
    for (const auto& run : e->text.runs()) {
      // Runs count UTF-16 units while Pango attributes take byte offsets. In "é1" a run over the
      // digit is units 1 to 2 but bytes 2 to 3.
      const auto bytes = foundation::utf8RangeForUtf16Range(s, run.range);
      const guint start = guint(bytes.location), end = guint(bytes.end());
      // The list takes ownership of each attribute it is given, so none is freed here.
      auto add = [&](PangoAttribute* a) {
        a->start_index = start;
        a->end_index = end;
        pango_attr_list_insert(attrs, a);
      };
      const TextAttributes& a = run.attributes;
      if (a.font) {
        PangoFontDescription* d = describe(*a.font);
        add(pango_attr_font_desc_new(d));
        pango_font_description_free(d);
      }
      const Color fg = a.foregroundColor.value_or(o.defaultColor);
      add(pango_attr_foreground_new(c16(fg.red), c16(fg.green), c16(fg.blue)));
      // Pango's alpha values start at 1, so a fully clear colour is passed as 1 rather than 0.
      if (fg.alpha < 1) add(pango_attr_foreground_alpha_new(std::max<guint16>(1, c16(fg.alpha))));
      if (a.backgroundColor && a.backgroundColor->alpha > 0) {
        const Color& b = *a.backgroundColor;
        add(pango_attr_background_new(c16(b.red), c16(b.green), c16(b.blue)));
      }
      if (a.underline && *a.underline != UnderlineStyle::None) {
        add(pango_attr_underline_new(*a.underline == UnderlineStyle::Double ? PANGO_UNDERLINE_DOUBLE
                                                                             : PANGO_UNDERLINE_SINGLE));
        if (a.underlineColor) {
          add(pango_attr_underline_color_new(c16(a.underlineColor->red), c16(a.underlineColor->green),
                                             c16(a.underlineColor->blue)));
        }
      }
      if (a.kern) add(pango_attr_letter_spacing_new(int(*a.kern * PANGO_SCALE)));
      if (a.paragraphStyle) {
        const ParagraphStyle& p = *a.paragraphStyle;
        // The maximum line height wins when set, otherwise the minimum; zero in both leaves the
        // font's own line height.
        const double lh = p.maximumLineHeight > 0 ? p.maximumLineHeight : p.minimumLineHeight;
        if (lh > 0) add(pango_attr_line_height_new_absolute(int(lh * PANGO_SCALE)));
      }
      if (a.attachment) {
        const Rect& b = a.attachment->bounds;
        Size size = b.size;
        // An attachment with empty bounds takes the natural size of its image.
        if (size.isEmpty() && a.attachment->image) size = a.attachment->image->size();
        // Attachment bounds run upwards from the baseline and Pango's run downwards, hence the
        // sign change. With y at -4 and a height of 20 the top is -16: 16 points above the
        // baseline and 4 below it.
        PangoRectangle r{int(b.x() * PANGO_SCALE), int(-(b.y() + size.height) * PANGO_SCALE),
                         int(size.width * PANGO_SCALE), int(size.height * PANGO_SCALE)};
        // Pango gets a bare pointer with no copy or destroy function, so the layout does not keep
        // the image alive by itself.
        add(pango_attr_shape_new_with_data(&r, &r, const_cast<Image*>(a.attachment->image.get()), nullptr, nullptr));
      }
    }
    (void)len;
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);

    TextAlignment align = o.alignment;
    LineBreakMode lb = o.lineBreakMode;
    // The paragraph style overrides the options, but its Natural and WordWrap values count as
    // unset and let the option through.
    if (paragraph) {
      if (paragraph->alignment != TextAlignment::Natural) align = paragraph->alignment;
      if (paragraph->lineBreakMode != LineBreakMode::WordWrap) lb = paragraph->lineBreakMode;
      if (paragraph->lineSpacing > 0) pango_layout_set_spacing(layout, int(paragraph->lineSpacing * PANGO_SCALE));
    }
    switch (align) {
      case TextAlignment::Center: pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER); break;
      case TextAlignment::Right: pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT); break;
      case TextAlignment::Justified: pango_layout_set_justify(layout, TRUE); break;
      default: pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT); break;
    }
    // The word mode still breaks inside a word that is too long for a line by itself.
    pango_layout_set_wrap(layout, lb == LineBreakMode::CharWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
    if (o.width > 0) pango_layout_set_width(layout, int(o.width * PANGO_SCALE));
    PangoEllipsizeMode ell = PANGO_ELLIPSIZE_NONE;
    if (lb == LineBreakMode::TruncatingHead) ell = PANGO_ELLIPSIZE_START;
    if (lb == LineBreakMode::TruncatingMiddle) ell = PANGO_ELLIPSIZE_MIDDLE;
    if (lb == LineBreakMode::TruncatingTail) ell = PANGO_ELLIPSIZE_END;
    if (o.width > 0 && ell != PANGO_ELLIPSIZE_NONE) {
      pango_layout_set_ellipsize(layout, ell);
      // Pango reads a negative height as a number of lines per paragraph, so two lines are passed
      // as -2. With no limit the count is simply too large to matter.
      pango_layout_set_height(layout, o.numberOfLines > 0 ? -o.numberOfLines : -1000000);
    }
    // Size: the used width and the height of the lines shown.
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    double height = logical.height / double(PANGO_SCALE);
    const int lines = pango_layout_get_line_count(layout);
    if (o.numberOfLines > 0 && lines > o.numberOfLines) {
      PangoLayoutIter* iter = pango_layout_get_iter(layout);
      int y1 = 0;
      for (int i = 0; i < o.numberOfLines; ++i) {
        int y0;
        pango_layout_iter_get_line_yrange(iter, &y0, &y1);
        if (!pango_layout_iter_next_line(iter)) break;
      }
      pango_layout_iter_free(iter);
      height = y1 / double(PANGO_SCALE);
    }
    double width = logical.width / double(PANGO_SCALE);
    if (o.width > 0) width = std::min(width, o.width);
    if (s.empty()) width = 0, height = metrics(o.defaultFont).lineHeight;
    e->size = {width, height};
    e->height = height;
    return e;
  }

  PangoFontMap* fontMap_ = nullptr;
  PangoContext* context_ = nullptr;
  std::unordered_map<std::string, std::shared_ptr<Entry>> entries_;
  std::list<std::string> lru_;
  std::map<std::string, FontMetrics> metrics_;
};

Engine& engine() {
  // Allocated once and not deleted, so text can still be measured while other static objects are
  // being destroyed at exit.
  static Engine* e = new Engine();
  return *e;
}

}  // namespace

Size TextLayout::measure(const AttributedString& text, const TextLayoutOptions& options) {
  // Empty text has no size and takes no place in the cache.
  if (text.empty()) return {0, 0};
  return engine().layoutFor(text, options)->size;
}

Size TextLayout::measure(const std::string& text, const Font& font, double width, int numberOfLines) {
  TextLayoutOptions o;
  o.width = width;
  o.numberOfLines = numberOfLines;
  o.defaultFont = font;
  // The string carries no attributes, so the font in the options applies to all of it.
  return measure(AttributedString(text), o);
}

namespace {
constexpr int kLinesDrawnWhole = 8;
}  // namespace

void TextLayout::draw(GraphicsContext& ctx, const AttributedString& text, const Rect& rect,
                      const TextLayoutOptions& options) {
  if (text.empty()) return;
  auto entry = engine().layoutFor(text, options);
  cairo_t* cr = ctx.cairo();
  cairo_save(cr);
  // The clip is 2 points wider on each side so that glyphs leaning past their advance are not cut:
  // a 100-point rectangle clips at 104. A rectangle without width uses the measured one, and its
  // height grows to fit the lines counted.
  cairo_rectangle(cr, rect.x() - 2, rect.y(), (rect.width() > 0 ? rect.width() : entry->size.width) + 4,
                  std::max(rect.height(), entry->height));
  cairo_clip(cr);
  const Color& c = options.defaultColor;
  cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
  // A long text (a chat bubble may be thousands of points tall) draws only the lines that
  // show: each glyph drawn costs, clipped away or not.
  if (pango_layout_get_line_count(entry->layout) <= kLinesDrawnWhole) {
    cairo_move_to(cr, rect.x(), rect.y());
    pango_cairo_show_layout(cr, entry->layout);
  } else {
    double cx1 = 0, cy1 = 0, cx2 = 0, cy2 = 0;
    // The extents come back in user space, the same coordinates as the line tops below, so the two
    // compare directly.
    cairo_clip_extents(cr, &cx1, &cy1, &cx2, &cy2);
    PangoLayoutIter* iter = pango_layout_get_iter(entry->layout);
    do {
      PangoRectangle logical;
      pango_layout_iter_get_line_extents(iter, nullptr, &logical);
      const double top = rect.y() + double(logical.y) / PANGO_SCALE;
      const double bottom = top + double(logical.height) / PANGO_SCALE;
      // Lines run from top to bottom, so the first one below the clip ends the loop. For a line
      // above it, continue in a do-while jumps to the condition, which still advances the
      // iterator.
      if (top > cy2) break;
      if (bottom < cy1) continue;
      // A single line is drawn from its baseline, whereas a whole layout is drawn from its top
      // left corner. logical.x carries the offset that alignment gave the line.
      cairo_move_to(cr, rect.x() + double(logical.x) / PANGO_SCALE,
                    rect.y() + double(pango_layout_iter_get_baseline(iter)) / PANGO_SCALE);
      pango_cairo_show_layout_line(cr, pango_layout_iter_get_line_readonly(iter));
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
  }
  cairo_restore(cr);
}

FontMetrics TextLayout::fontMetrics(const Font& font) { return engine().metrics(font); }
std::uint64_t TextLayout::layoutsCreated() { return engine().created_; }
std::uint64_t TextLayout::charactersLaidOut() { return engine().characters_; }
std::uint64_t TextLayout::cacheHits() { return engine().hits_; }
void TextLayout::clearCache() { engine().clear(); }
// At least one entry; a smaller capacity takes effect at the next insertion, not at once.
void TextLayout::setCacheCapacity(std::size_t n) { engine().capacity_ = std::max<std::size_t>(1, n); }

std::string TextLayout::boundedForShowing(std::string_view text, const ShownTextBounds& bounds) {
  std::string out;
  // Four bytes is the longest UTF-8 character. A negative limit is raised to 0 first, as it would
  // otherwise become a huge size.
  out.reserve(std::min<std::size_t>(text.size(), std::size_t(std::max(0, bounds.characters)) * 4) + 64);
  int characters = 0, run = 0, marks = 0;
  gunichar previous = 0;
  const char* p = text.data();
  const char* end = text.data() + text.size();
  while (p < end) {
    gunichar c = g_utf8_get_char_validated(p, end - p);
    const char* next = p + 1;
    // GLib returns -1 for an invalid sequence and -2 for one cut short by the end. Just one byte
    // is skipped, so decoding picks up at the next: a bad byte between "a" and "b" leaves both
    // letters intact.
    if (c == gunichar(-1) || c == gunichar(-2)) {
      c = 0xFFFD;  // a byte that begins no character
    } else {
      next = g_utf8_next_char(p);
    }
    const GUnicodeBreakType kind = g_unichar_break_type(c);
    const bool mark = kind == G_UNICODE_BREAK_COMBINING_MARK;
    if (mark) {
      // A mark over the limit is dropped before it can count as a character or lengthen the run.
      if (++marks > bounds.marksPerCharacter) {
        p = next;
        continue;
      }
    } else {
      marks = 0;
    }
    // Tested before the next character is added, so text of exactly the limit gets no ellipsis.
    // With a limit of 3, "abc" stays as it is and "abcd" becomes "abc…".
    if (characters == bounds.characters) {
      out += "…";
      break;
    }
    const bool breaks = kind == G_UNICODE_BREAK_SPACE || kind == G_UNICODE_BREAK_ZERO_WIDTH_SPACE ||
                        kind == G_UNICODE_BREAK_IDEOGRAPHIC || kind == G_UNICODE_BREAK_MANDATORY ||
                        kind == G_UNICODE_BREAK_LINE_FEED || kind == G_UNICODE_BREAK_CARRIAGE_RETURN ||
                        kind == G_UNICODE_BREAK_HYPHEN || kind == G_UNICODE_BREAK_AFTER;
    // A break goes between characters, never before a mark, nor beside a joiner unless the
    // joiners would make the run twice as long.
    const bool joined = kind == G_UNICODE_BREAK_ZERO_WIDTH_JOINER || previous == 0x200D;
    // With a limit of 24 the 25th letter of an unbroken run gets a break in front of it; beside a
    // joiner the break waits until 48. The inserted break is not counted in characters.
    if (!breaks && !mark && ((run >= bounds.unbrokenRun && !joined) || run >= 2 * bounds.unbrokenRun)) {
      out += "\u200B";
      run = 0;
    }
    run = breaks ? 0 : run + 1;
    char encoded[6];
    out.append(encoded, std::size_t(g_unichar_to_utf8(c, encoded)));
    ++characters;
    previous = c;
    p = next;
  }
  return out;
}

TextLayout::TextWork TextLayout::work(std::string_view text) {
  TextWork work;
  // Text that is not valid UTF-8 returns all zeros, which means it was not measured, not that it
  // is cheap to wrap.
  if (!g_utf8_validate(text.data(), gssize(text.size()), nullptr)) return work;
  const int characters = int(g_utf8_strlen(text.data(), gssize(text.size())));
  // Pango describes the positions between characters, including the one after the last, hence one
  // more than the character count.
  std::vector<PangoLogAttr> attrs(std::size_t(characters) + 1);
  pango_get_log_attrs(text.data(), int(text.size()), -1, pango_language_from_string("zh-cn"), attrs.data(),
                      int(attrs.size()));
  int run = 0, marks = 0;
  const char* p = text.data();
  for (int i = 0; i < characters; ++i, p = g_utf8_next_char(p)) {
    // is_line_break at i means a line may start at character i, so that character opens a new run.
    // "ab cd" gives runs of 3 ("ab" and the space) and 2, and longestRun is 3.
    run = attrs[std::size_t(i)].is_line_break ? 1 : run + 1;
    work.longestRun = std::max(work.longestRun, run);
    marks = g_unichar_ismark(g_utf8_get_char(p)) ? marks + 1 : 0;
    work.longestMarks = std::max(work.longestMarks, marks);
  }
  work.characters = characters;
  return work;
}

}  // namespace ui
