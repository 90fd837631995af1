#include "platform/ui/HtmlView.h"

#include <gumbo.h>
#include <litehtml.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>
#include <utility>

#include "platform/ui/GraphicsContext.h"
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
};

litehtml::context& sharedContext() {
  static litehtml::context* context = [] {
    auto* c = new litehtml::context();
    c->load_master_stylesheet(kMasterCss);
    return c;
  }();
  return *context;
}

}  // namespace

class HtmlView::Container : public litehtml::document_container {
 public:
  explicit Container(HtmlView& owner) : owner_(owner) {
    pango_ = pango_font_map_create_context(pango_cairo_font_map_get_default());
  }
  ~Container() {
    document.reset();
    for (auto& f : fonts_) pango_font_description_free(f.description);
    g_object_unref(pango_);
  }

  litehtml::uint_ptr create_font(const litehtml::tchar_t* faceName, int size, int weight, litehtml::font_style italic,
                                 unsigned int decoration, litehtml::font_metrics* fm) override {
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
    fonts_.push_back(entry);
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
    PangoLayout* l = layout(text, font);
    int width = 0, height = 0;
    pango_layout_get_pixel_size(l, &width, &height);
    g_object_unref(l);
    return width;
  }

  void draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr font,
                 litehtml::web_color color, const litehtml::position& pos) override {
    auto* cr = reinterpret_cast<cairo_t*>(hdc);
    const FontEntry* f = fontOf(font);
    if (!cr || !f) return;
    PangoLayout* l = pango_cairo_create_layout(cr);
    pango_layout_set_text(l, text ? text : "", -1);
    pango_layout_set_font_description(l, f->description);
    const double baseline = pos.bottom() - f->descent;
    cairo_save(cr);
    setColor(cr, color);
    cairo_move_to(cr, pos.x, baseline - toPx(pango_layout_get_baseline(l)));
    pango_cairo_show_layout(cr, l);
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
    if (!cr || bg.color.alpha == 0) return;
    cairo_save(cr);
    setColor(cr, bg.color);
    cairo_rectangle(cr, bg.clip_box.x, bg.clip_box.y, bg.clip_box.width, bg.clip_box.height);
    cairo_fill(cr);
    cairo_restore(cr);
  }

  void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& b, const litehtml::position& p, bool) override {
    auto* cr = reinterpret_cast<cairo_t*>(hdc);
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

  void set_caption(const litehtml::tchar_t* caption) override { owner_.title_ = caption ? caption : ""; }
  void set_base_url(const litehtml::tchar_t* base) override {
    if (base && *base) owner_.baseURL_ = resolveURL(owner_.baseURL_, base);
  }
  void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
  void on_anchor_click(const litehtml::tchar_t* url, const litehtml::element::ptr&) override {
    if (url && *url) clicked_ = resolveURL(owner_.baseURL_, url);
  }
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
    client.width = int(owner_.bounds().width());
    client.height = int(owner_.bounds().height());
  }
  std::shared_ptr<litehtml::element> create_element(const litehtml::tchar_t*, const litehtml::string_map&,
                                                    const std::shared_ptr<litehtml::document>&) override {
    return nullptr;
  }
  void get_media_features(litehtml::media_features& media) const override {
    media.type = litehtml::media_type_screen;
    media.width = int(owner_.bounds().width());
    media.height = int(owner_.bounds().height());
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
  std::string clicked_;

 private:
  const FontEntry* fontOf(litehtml::uint_ptr font) const {
    if (font == 0 || font > fonts_.size()) return nullptr;
    return &fonts_[font - 1];
  }
  HtmlView& owner_;
  PangoContext* pango_ = nullptr;
  std::vector<FontEntry> fonts_;
};

HtmlView::HtmlView(const Rect& frame) : View(frame), container_(std::make_unique<Container>(*this)) {
  setBackgroundColor(Color::whiteColor());
}

HtmlView::~HtmlView() = default;

namespace {

bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == ':'; }

// Elements that never hold anything, and elements whose end tag may be left out (a sibling
// of the same kind ends them): neither makes the markup deeper here.
bool addsNoDepth(std::string_view name) {
  static constexpr std::string_view kNames[] = {
      "area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "img", "input", "keygen", "link",
      "meta", "param", "source", "track", "wbr", "li", "p", "td", "th", "tr", "dt", "dd", "option", "optgroup",
      "thead", "tbody", "tfoot", "colgroup", "caption", "rt", "rp", "!doctype"};
  for (auto n : kNames) {
    if (n == name) return true;
  }
  return false;
}

// The parser itself looks through the open elements for most tags it meets, so its time
// grows with the markup's depth: before it runs, the markup's tags are followed with a
// stack of open elements (an end tag closes up to its element, elements whose end tags are
// optional do not count) and the scan stops once that stack passes `limit`.
bool markupNestsDeeperThan(std::string_view html, std::size_t limit) {
  std::vector<std::string> open;
  std::size_t at = 0;
  auto skipPast = [&](std::string_view end) {
    const auto found = html.find(end, at);
    at = found == std::string_view::npos ? html.size() : found + end.size();
  };
  while ((at = html.find('<', at)) != std::string_view::npos) {
    ++at;
    if (html.substr(at, 3) == "!--") {
      skipPast("-->");
      continue;
    }
    const bool closing = at < html.size() && html[at] == '/';
    if (closing) ++at;
    std::size_t end = at;
    if (end < html.size() && html[end] == '!') ++end;
    while (end < html.size() && isNameChar(html[end])) ++end;
    std::string name(html.substr(at, end - at));
    for (auto& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    at = end;
    if (name.empty() || name == "!") continue;
    if (closing) {
      for (auto it = open.rbegin(); it != open.rend(); ++it) {
        if (*it == name) {
          open.erase(std::next(it).base(), open.end());
          break;
        }
      }
      continue;
    }
    // Raw text: nothing inside is markup.
    if (name == "script" || name == "style" || name == "textarea" || name == "title" || name == "xmp") {
      skipPast(">");
      std::size_t close = at;
      for (;;) {
        close = html.find("</", close);
        if (close == std::string_view::npos) break;
        std::string tag(html.substr(close + 2, name.size()));
        for (auto& c : tag) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (tag == name) break;
        close += 2;
      }
      at = close == std::string_view::npos ? html.size() : close;
      continue;
    }
    if (addsNoDepth(name)) continue;
    open.push_back(std::move(name));
    if (open.size() > limit) return true;
  }
  return false;
}

// What laying a document out will cost, measured on the parsed tree without recursion (the
// layout recurses once per level, so depth is checked before it runs). Stops at the first
// bound passed and names it; empty when the document is within all of them.
std::string boundPassed(std::string_view html) {
  if (markupNestsDeeperThan(html, 2 * HtmlView::kMaxDepth)) {
    return "its elements nest deeper than " + std::to_string(HtmlView::kMaxDepth) + " levels";
  }
  GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
  if (!output) return "the page could not be parsed";
  struct Step {
    const GumboNode* node;
    int depth;
    int tables;
  };
  std::vector<Step> pending{{output->root, 1, 0}};
  double work = 0;
  std::string passed;
  while (!pending.empty() && passed.empty()) {
    const Step step = pending.back();
    pending.pop_back();
    const GumboNode* node = step.node;
    work += std::pow(3.0, step.tables);
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) continue;
    const int tables = step.tables + (node->v.element.tag == GUMBO_TAG_TABLE ? 1 : 0);
    if (step.depth > HtmlView::kMaxDepth) {
      passed = "its elements nest deeper than " + std::to_string(HtmlView::kMaxDepth) + " levels";
    } else if (tables > HtmlView::kMaxTableDepth) {
      passed = "its tables nest deeper than " + std::to_string(HtmlView::kMaxTableDepth) + " levels";
    } else if (work > HtmlView::kMaxLayoutWork) {
      passed = "it is too large to lay out";
    }
    const GumboVector& children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
      pending.push_back({static_cast<const GumboNode*>(children.data[i]), step.depth + 1, tables});
    }
  }
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  return passed;
}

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

foundation::Status HtmlView::loadHTML(std::string_view html, std::string baseURL) {
  title_.clear();
  baseURL_ = std::move(baseURL);
  container_->document.reset();
  std::string text(html);
  foundation::Status status;
  if (const std::string passed = boundPassed(text); !passed.empty()) {
    const std::string message = "this page is not shown: " + passed;
    status = foundation::Error{"ui.html", 1, message};
    text = "<html><head><title>无法显示此页面</title></head><body><h3>无法显示此页面</h3><p>" +
           escapedText(message) + "</p></body></html>";
  }
  container_->document = litehtml::document::createFromString(text.c_str(), container_.get(), &sharedContext());
  relayout();
  return status;
}

void HtmlView::relayout() {
  auto& document = container_->document;
  if (!document) return;
  document->render(std::max(1, int(bounds().width())));
  setNeedsDisplay();
}

double HtmlView::documentHeight() const { return container_->document ? container_->document->height() : 0; }

std::string HtmlView::documentText() const {
  std::string text;
  if (container_->document && container_->document->root()) container_->document->root()->get_text(text);
  return text;
}

void HtmlView::setFrame(const Rect& frame) {
  const bool widthChanged = frame.width() != this->frame().width();
  View::setFrame(frame);
  if (widthChanged) relayout();
}

void HtmlView::draw(GraphicsContext& context, const Rect& rect) {
  View::draw(context, rect);
  if (!container_->document) return;
  litehtml::position clip(int(rect.origin.x), int(rect.origin.y), int(std::ceil(rect.width())),
                          int(std::ceil(rect.height())));
  container_->document->draw(reinterpret_cast<litehtml::uint_ptr>(context.cairo()), 0, 0, &clip);
}

void HtmlView::touchesBegan(const TouchSet& touches) {
  if (touches.empty() || !container_->document) return View::touchesBegan(touches);
  const Point p = touches.front()->locationInView(this);
  litehtml::position::vector redraw;
  container_->document->on_lbutton_down(int(p.x), int(p.y), int(p.x), int(p.y), redraw);
}

void HtmlView::touchesEnded(const TouchSet& touches) {
  if (touches.empty() || !container_->document) return View::touchesEnded(touches);
  const Point p = touches.front()->locationInView(this);
  litehtml::position::vector redraw;
  container_->clicked_.clear();
  container_->document->on_lbutton_up(int(p.x), int(p.y), int(p.x), int(p.y), redraw);
  std::string url = std::move(container_->clicked_);
  container_->clicked_.clear();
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
  std::vector<std::string> scripts;
  std::string lower(html);
  for (auto& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  std::size_t at = 0;
  while ((at = lower.find("<script", at)) != std::string::npos) {
    const auto tagEnd = lower.find('>', at);
    if (tagEnd == std::string::npos) break;
    const std::string tag = lower.substr(at, tagEnd - at);
    const auto close = lower.find("</script", tagEnd + 1);
    const auto bodyEnd = close == std::string::npos ? lower.size() : close;
    const bool external = tag.find(" src") != std::string::npos || tag.find("\tsrc") != std::string::npos ||
                          tag.find("\nsrc") != std::string::npos;
    if (!external && tag.back() != '/') scripts.emplace_back(html.substr(tagEnd + 1, bodyEnd - tagEnd - 1));
    at = bodyEnd;
  }
  return scripts;
}

}  // namespace ui
