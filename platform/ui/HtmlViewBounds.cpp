#include "platform/ui/HtmlViewBounds.h"

#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <iterator>
#include <map>
#include <cstddef>
#include <vector>

namespace ui {

namespace {


std::string lowered(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool isOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Elements that never hold anything, and the document's own elements (the parser makes one
// of each whatever the markup says): neither makes the markup deeper.
bool addsNoDepth(std::string_view name) {
  return isOneOf(name, {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "img", "image",
                        "input", "keygen", "link", "meta", "param", "source", "track", "wbr", "!doctype", "html",
                        "head", "body"});
}

// The parser's "special" elements: an end tag of another name is ignored when one of these
// is open above its element.
bool isSpecial(std::string_view name) {
  return isOneOf(name, {"address", "applet", "area", "article", "aside", "base", "basefont", "bgsound", "blockquote",
                        "body", "br", "button", "caption", "center", "col", "colgroup", "dd", "details", "dir", "div",
                        "dl", "dt", "embed", "fieldset", "figcaption", "figure", "footer", "form", "frame",
                        "frameset", "h1", "h2", "h3", "h4", "h5", "h6", "head", "header", "hgroup", "hr", "html",
                        "iframe", "img", "input", "keygen", "li", "link", "listing", "main", "marquee", "menu", "meta",
                        "nav", "noembed", "noframes", "noscript", "object", "ol", "p", "param", "plaintext", "pre",
                        "script", "section", "select", "source", "style", "summary", "table", "tbody", "td",
                        "template", "textarea", "tfoot", "th", "thead", "title", "tr", "track", "ul", "wbr", "xmp",
                        "mi", "mo", "mn", "ms", "mtext", "annotation-xml", "foreignobject", "desc"});
}

// Elements that end the parser's search for an open element "in scope".
bool isScopeMarker(std::string_view name) {
  return isOneOf(name, {"applet", "caption", "html", "table", "td", "th", "marquee", "object", "template", "mi", "mo",
                        "mn", "ms", "mtext", "annotation-xml", "foreignobject", "desc", "title"});
}

// Start tags that end an open p first (when it is the innermost element here).
bool closesParagraph(std::string_view name) {
  return isOneOf(name, {"address", "article", "aside", "blockquote", "center", "details", "dialog", "dir", "div", "dl",
                        "fieldset", "figcaption", "figure", "footer", "header", "hgroup", "main", "menu", "nav", "ol",
                        "p", "section", "summary", "ul", "h1", "h2", "h3", "h4", "h5", "h6", "pre", "listing", "form",
                        "li", "dd", "dt", "plaintext", "table", "hr", "xmp"});
}

bool isHeading(std::string_view name) { return isOneOf(name, {"h1", "h2", "h3", "h4", "h5", "h6"}); }

// The end of the tag whose attributes start at `at` (just past its '>', or the markup's
// end), and whether it closed itself ("/" just before its '>', outside a value). Read as
// the parser's tokenizer reads it: a quote opens a value only just after '=' (elsewhere it
// is part of a name or of an unquoted value), so that '>' in a quoted value is not the end.
std::size_t tagEnd(std::string_view html, std::size_t at, bool* selfClosed) {
  enum { beforeName, name, afterName, beforeValue, quoted, unquoted } state = beforeName;
  char quote = 0;
  bool slash = false;  // the character before was a '/' that may close the tag
  for (; at < html.size(); ++at) {
    const char c = html[at];
    const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
    const bool slashBefore = slash;
    slash = false;
    switch (state) {
      case quoted:
        if (c == quote) state = beforeName;
        continue;
      case unquoted:
        if (space) state = beforeName;
        else if (c == '>') break;
        continue;
      case beforeValue:
        if (space) continue;
        if (c == '"' || c == '\'') {
          quote = c;
          state = quoted;
          continue;
        }
        if (c == '>') break;
        state = unquoted;
        continue;
      case beforeName:
      case name:
      case afterName:
        if (c == '>') break;
        if (c == '/') {
          slash = true;
          state = beforeName;
        } else if (space) {
          if (state == name) state = afterName;
        } else if (c == '=' && state != beforeName) {
          state = beforeValue;
        } else {
          state = name;
        }
        continue;
    }
    *selfClosed = slashBefore;
    return at + 1;
  }
  *selfClosed = false;
  return html.size();
}

// C(n, k) as a double (large values stay large; never exact beyond 2^53).
double choose(double n, int k) {
  if (k < 0 || n < k) return 0;
  double out = 1;
  for (int i = 0; i < k; ++i) out = out * (n - i) / (i + 1);
  return out;
}

struct Selector {
  int descendants = 0;   // ' ' parts: every ancestor may be tried, with backtracking
  int siblings = 0;      // '~' parts: every earlier sibling may be tried
  int siblingScans = 0;  // :nth-*, :last-*, :only-*, *-of-type: a scan of the siblings each
  std::string tag;       // the rightmost part's element name ("" for any)
};

Selector parseSelector(std::string_view text) {
  Selector out;
  int parens = 0, brackets = 0;
  char quote = 0;
  bool pendingSpace = false, pendingCombinator = false, inCompound = false;
  std::size_t compoundStart = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
      continue;
    }
    if (c == '(') ++parens;
    if (c == ')') parens = std::max(0, parens - 1);
    if (c == '[') ++brackets;
    if (c == ']') brackets = std::max(0, brackets - 1);
    if (parens > 0 || brackets > 0) continue;
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (inCompound) pendingSpace = true;
      inCompound = false;
      continue;
    }
    if (c == '>' || c == '+' || c == '~') {
      if (c == '~') ++out.siblings;
      pendingCombinator = true;
      pendingSpace = false;
      inCompound = false;
      continue;
    }
    if (!inCompound) {
      if (pendingSpace && !pendingCombinator) ++out.descendants;
      pendingSpace = pendingCombinator = false;
      inCompound = true;
      compoundStart = i;
    }
  }
  for (std::string_view scan : {":nth-", ":last-", ":only-", "-of-type"}) {
    for (auto at = text.find(scan); at != std::string_view::npos; at = text.find(scan, at + 1)) ++out.siblingScans;
  }
  std::size_t end = compoundStart;
  while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '-')) ++end;
  out.tag = lowered(text.substr(compoundStart, end - compoundStart));
  return out;
}

// The position just past the block that opens at `at` ('{'), braces and strings counted.
std::size_t blockEnd(std::string_view css, std::size_t at) {
  int depth = 0;
  char quote = 0;
  for (; at < css.size(); ++at) {
    const char c = css[at];
    if (quote) {
      if (c == '\\') ++at;
      else if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}' && --depth == 0) {
      return at + 1;
    }
  }
  return css.size();
}

// The parsed tree as selector matching meets it.
struct TreeShape {
  double elements = 0;
  double siblingSteps = 0;  // the sum over elements of their parent's children
  double widestRow = 0;     // the most children of one element
  double depths[HtmlViewBounds::kMaxDepth + 2] = {};  // elements per depth
  // Per element name, the count of such elements per depth.
  std::map<std::string, std::vector<double>, std::less<>> tagDepths;
  bool untracked = false;  // elements of names past kMaxTagNames
  double longestAttribute = 0;  // in words, spaces and CJK characters
};

constexpr std::size_t kMaxTagNames = 256;

double selectorWork(const Selector& s, const TreeShape& tree) {
  const double* depths = tree.depths;
  const std::vector<double>* byTag = nullptr;
  if (!s.tag.empty() && s.tag != "*") {
    const auto found = tree.tagDepths.find(s.tag);
    if (found != tree.tagDepths.end()) {
      byTag = &found->second;
    } else if (!tree.untracked) {
      return tree.elements;  // tried at every element, matches none
    }
  }
  double work = tree.elements + s.siblingScans * tree.siblingSteps;
  const int branching = s.descendants + s.siblings;
  if (branching == 0) return work;
  const double reach = s.siblings > 0 ? tree.widestRow : 0;
  for (int d = 1; d <= HtmlViewBounds::kMaxDepth + 1; ++d) {
    const double count = byTag ? (*byTag)[std::size_t(d)] : depths[d];
    if (count > 0) work += count * choose(d - 1 + reach, branching);
  }
  return work;
}

// The selector-matching work of one style sheet over the tree: every selector is tried at
// every element; one whose rightmost part an element matches tries, for each descendant or
// sibling part, every ancestor or earlier sibling, and backtracks when the parts further
// left fail. Stops counting once past `limit`.
double textPieces(const char* text, std::size_t* longestWord);

// How many elements a selector's rightmost part may match.
double matchesOf(const Selector& s, const TreeShape& tree) {
  if (s.tag.empty() || s.tag == "*") return tree.elements;
  const auto found = tree.tagDepths.find(s.tag);
  if (found == tree.tagDepths.end()) return tree.untracked ? tree.elements : 0;
  double count = 0;
  for (double n : found->second) count += n;
  return count;
}

// `generated` grows by the boxes the rules' generated content (::before, ::after) makes:
// each element a selector may match gets an element holding the content's words, or an
// attribute's (at most the page's longest).
double htmlStyleWork(std::string_view css, const TreeShape& tree, double limit, double* generated) {
  double work = 0;
  std::string text;
  // Comments are nothing.
  for (std::size_t at = 0; at < css.size();) {
    const auto open = css.find("/*", at);
    text.append(css.substr(at, open == std::string_view::npos ? css.npos : open - at));
    if (open == std::string_view::npos) break;
    const auto close = css.find("*/", open + 2);
    at = close == std::string_view::npos ? css.size() : close + 2;
  }
  const std::string_view sheet = text;
  std::size_t at = 0;
  while (at < sheet.size() && work <= limit) {
    while (at < sheet.size() && (std::isspace(static_cast<unsigned char>(sheet[at])) || sheet[at] == '}')) ++at;
    if (at >= sheet.size()) break;
    const auto brace = sheet.find_first_of("{;", at);
    if (brace == std::string_view::npos) break;
    const std::string_view prelude = sheet.substr(at, brace - at);
    if (sheet[brace] == ';') {  // @import, @charset
      at = brace + 1;
      continue;
    }
    if (prelude.starts_with("@")) {
      // Rules inside @media and @supports are matched like any; other at-rules hold none.
      const std::string name = lowered(prelude.substr(0, prelude.find_first_of(" \t\r\n{(")));
      at = (name == "@media" || name == "@supports") ? brace + 1 : blockEnd(sheet, brace);
      continue;
    }
    const std::size_t end = blockEnd(sheet, brace);
    const std::string block = lowered(sheet.substr(brace, end - brace));
    double contentPieces = -1;  // per element, once known to be needed
    int parens = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= prelude.size() && work <= limit; ++i) {
      const char c = i < prelude.size() ? prelude[i] : ',';
      if (c == '(') ++parens;
      if (c == ')') parens = std::max(0, parens - 1);
      if (c == ',' && parens == 0) {
        const std::string_view text = prelude.substr(start, i - start);
        const Selector selector = parseSelector(text);
        work += selectorWork(selector, tree);
        const std::string lower = lowered(text);
        if ((lower.find("before") != std::string::npos || lower.find("after") != std::string::npos) &&
            block.find("content") != std::string::npos) {
          if (contentPieces < 0) {
            std::size_t longest = 0;
            contentPieces = textPieces(block.c_str(), &longest);
            if (block.find("attr(") != std::string::npos) contentPieces += tree.longestAttribute;
          }
          *generated += matchesOf(selector, tree) * (HtmlViewBounds::kElementWeight + contentPieces);
        }
        start = i + 1;
      }
    }
    at = end;
  }
  return work;
}

// The open elements as the parser keeps them, counted so that the parser's stack is never
// deeper than this one: an element is closed here only where the parser certainly closes
// it (an end tag finds its element the way the parser does, stopping where the parser
// ignores the tag; a start tag ends the innermost element only where the parser would).
// Elsewhere an element stays open here even where the parser may close it.
class OpenElements {
 public:
  // The open elements, and the formatting elements the parser may open again (it reopens
  // its list of active formatting elements before text and most elements).
  std::size_t depth() const { return open_.size() + active_.size(); }
  bool inForeign() const { return foreign_ > 0; }
  const std::string* top() const { return open_.empty() ? nullptr : &open_.back(); }
  bool topIs(std::initializer_list<std::string_view> names) const { return top() && isOneOf(*top(), names); }

  void push(std::string name, std::string_view attributes = {}) {
    if (name == "svg" || name == "math") ++foreign_;
    attributes_.emplace_back(isFormatting(name) ? attributes : std::string_view{});
    open_.push_back(std::move(name));
  }
  void pop() { popTo(open_.size() - 1); }

  // Closes the innermost element of that name if the parser would reach it from the end
  // tag: "in scope" for special elements (`extraMarkers` besides the scope markers), past
  // nothing special for other names.
  void end(std::string_view name, std::initializer_list<std::string_view> extraMarkers = {}) {
    const bool special = isSpecial(name);
    // A formatting element's end tag, none open: the parser drops the last such element
    // from its list of active ones.
    if (isFormatting(name) && !isOpen(name)) {
      for (std::size_t i = active_.size(); i-- > 0;) {
        if (active_[i].first == name) {
          active_.erase(active_.begin() + static_cast<std::ptrdiff_t>(i));
          break;
        }
      }
      return;
    }
    for (std::size_t i = open_.size(); i-- > 0;) {
      const std::string& at = open_[i];
      if (at == name) {
        popTo(i, true);
        return;
      }
      if (special ? (isScopeMarker(at) || isOneOf(at, extraMarkers)) : isSpecial(at)) return;
    }
  }

  // A table part's end tag: only html, table and template end the search for its element.
  void endInTable(std::string_view name) {
    for (std::size_t i = open_.size(); i-- > 0;) {
      if (open_[i] == name) {
        popTo(i);
        return;
      }
      if (isOneOf(open_[i], {"html", "table", "template"})) return;
    }
  }

  // Whether an element of that name is open inside the innermost scope marker.
  bool inScope(std::string_view name) const {
    for (std::size_t i = open_.size(); i-- > 0;) {
      if (open_[i] == name) return true;
      if (isScopeMarker(open_[i])) return false;
    }
    return false;
  }
  bool isOpen(std::string_view name) const { return std::find(open_.begin(), open_.end(), name) != open_.end(); }
  std::size_t count(std::string_view name) const {
    return static_cast<std::size_t>(std::count(open_.begin(), open_.end(), name));
  }

  // A list item's start: an item of those names innermost, or just outside an innermost p
  // (which the parser closes too), is closed.
  void closeItem(std::initializer_list<std::string_view> items) {
    std::size_t i = open_.size();
    if (i > 0 && open_[i - 1] == "p") --i;
    if (i > 0 && isOneOf(open_[i - 1], items)) popTo(i - 1);
  }
  bool belowTopIs(std::initializer_list<std::string_view> names) const {
    return open_.size() >= 2 && isOneOf(open_[open_.size() - 2], names);
  }

 private:
  static bool isFormatting(std::string_view name) {
    return isOneOf(name, {"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong", "tt",
                          "u"});
  }

  // Closes the element at `index` and all inside it; `byOwnEndTag`: that element's own end
  // tag closes it. Formatting elements closed otherwise stay in the parser's list of active
  // ones (at most three alike, as the parser keeps them).
  void popTo(std::size_t index, bool byOwnEndTag = false) {
    for (std::size_t i = index; i < open_.size(); ++i) {
      if (open_[i] == "svg" || open_[i] == "math") --foreign_;
      if (isFormatting(open_[i]) && !(byOwnEndTag && i == index)) {
        const std::pair<std::string, std::string> entry{open_[i], attributes_[i]};
        if (std::count(active_.begin(), active_.end(), entry) < 3) active_.push_back(entry);
      }
    }
    open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(index), open_.end());
    attributes_.erase(attributes_.begin() + static_cast<std::ptrdiff_t>(index), attributes_.end());
  }

  std::vector<std::string> open_;
  std::vector<std::string> attributes_;  // a formatting element's attributes as written
  std::vector<std::pair<std::string, std::string>> active_;  // closed formatting elements, with attributes
  std::size_t foreign_ = 0;  // open svg and math elements: their children are foreign
};

void startTag(OpenElements& open, const std::string& name, std::string_view attributes) {
  if (name == "li") open.closeItem({"li"});
  if (name == "dd" || name == "dt") open.closeItem({"dd", "dt"});
  if (closesParagraph(name) && open.topIs({"p"})) open.pop();
  if (isHeading(name) && open.top() && isHeading(*open.top())) open.pop();
  if (name == "option" || name == "optgroup") {
    if (open.topIs({"option"})) open.pop();
  }
  // Ruby text ends ruby text only directly inside a ruby (outside one the parser nests it).
  if ((name == "rt" || name == "rp" || name == "rb" || name == "rtc") && open.topIs({"rt", "rp", "rb"}) &&
      open.belowTopIs({"ruby", "rtc"})) {
    open.pop();
  }
  if (isOneOf(name, {"td", "th", "tr", "tbody", "thead", "tfoot", "caption", "colgroup"})) {
    // Outside a table the parser ignores these (and their end tags find nothing here).
    if (!open.isOpen("table") && !open.isOpen("template")) return;
    if (open.topIs({"td", "th"})) open.pop();
    if (name != "td" && name != "th" && open.topIs({"tr"})) open.pop();
    if (isOneOf(name, {"tbody", "thead", "tfoot", "caption", "colgroup"}) && open.topIs({"tbody", "thead", "tfoot"})) {
      open.pop();
    }
  }
  open.push(name, attributes);
}

void endTag(OpenElements& open, const std::string& name) {
  if (name == "p") {
    open.end(name, {"button"});
  } else if (name == "li") {
    open.end(name, {"ol", "ul"});
  } else if (isOneOf(name, {"table", "tbody", "thead", "tfoot", "tr", "td", "th", "caption", "colgroup"})) {
    // Table scope: only html, table and template end the search.
    open.endInTable(name);
  } else {
    open.end(name);
  }
}

}  // namespace

namespace {

// How deep the markup nests, read until past `limit` (see htmlMarkupNestsDeeperThan); with
// the most tables open inside each other on the way.
struct MarkupDepth {
  bool deeper = false;
  std::size_t tables = 0;
};

MarkupDepth markupDepth(std::string_view html, std::size_t limit) {
  MarkupDepth out;
  OpenElements open;
  std::size_t at = 0;
  auto skipPast = [&](std::string_view end) {
    const auto found = html.find(end, at);
    at = found == std::string_view::npos ? html.size() : found + end.size();
  };
  auto isLetter = [&](std::size_t i) { return i < html.size() && std::isalpha(static_cast<unsigned char>(html[i])); };
  bool ignored = false;
  while ((at = html.find('<', at)) != std::string_view::npos) {
    ++at;
    if (html.substr(at, 3) == "!--") {
      // A comment ends at "-->" or "--!>", or at once ("<!-->", "<!--->").
      const auto dashes = html.find("-->", at + 1);
      const auto bang = html.find("--!>", at + 3);
      if (dashes == std::string_view::npos && bang == std::string_view::npos) break;
      at = dashes < bang ? dashes + 3 : bang + 4;
      continue;
    }
    const bool closing = at < html.size() && html[at] == '/';
    if (closing) ++at;
    if (!isLetter(at)) {
      // "<!…>", "<?…>" and "</…>" of no name are comments to the next '>'; '<' before
      // anything else is text.
      if (closing || (at < html.size() && (html[at] == '!' || html[at] == '?'))) skipPast(">");
      continue;
    }
    // The name runs to a space, '/' or '>', as the tokenizer reads it.
    std::size_t end = at;
    while (end < html.size() && !isOneOf(std::string_view(&html[end], 1), {" ", "\t", "\n", "\r", "\f", "/", ">"})) {
      ++end;
    }
    std::string name = lowered(html.substr(at, end - at));
    at = end;
    if (closing) {
      at = tagEnd(html, at, &ignored);
      endTag(open, name);
      continue;
    }
    bool selfClosed = false;
    // Raw text: nothing inside is markup (inside svg and math these are ordinary elements).
    if (!open.inForeign() &&
        (name == "script" || name == "style" || name == "textarea" || name == "title" || name == "xmp")) {
      at = tagEnd(html, at, &selfClosed);
      std::size_t close = at;
      for (;;) {
        close = html.find("</", close);
        if (close == std::string_view::npos) break;
        if (lowered(html.substr(close + 2, name.size())) == name) break;
        close += 2;
      }
      at = close == std::string_view::npos ? html.size() : close;
      continue;
    }
    const std::size_t attributes = at;
    at = tagEnd(html, at, &selfClosed);
    const bool entersForeign = name == "svg" || name == "math";
    // Inside svg and math every element holds what follows unless it closed itself.
    if (open.inForeign() || entersForeign) {
      if (selfClosed) continue;
      open.push(std::move(name));
    } else {
      if (addsNoDepth(name)) continue;
      startTag(open, name, html.substr(attributes, at - attributes));
    }
    out.tables = std::max(out.tables, open.count("table"));
    if (open.depth() > limit) {
      out.deeper = true;
      return out;
    }
  }
  return out;
}

}  // namespace

bool htmlMarkupNestsDeeperThan(std::string_view html, std::size_t limit) { return markupDepth(html, limit).deeper; }

namespace {

// Words, spaces and CJK characters of a text: the layout engine makes a box of each word,
// each space character and each CJK ideograph. `longestWord` grows to the longest word's
// bytes.
double textPieces(const char* text, std::size_t* longestWord) {
  double pieces = 0;
  bool inWord = false;
  std::size_t word = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    unsigned cp = *p;
    int length = 1;
    if (cp >= 0xE0 && cp < 0xF0 && p[1] && p[2]) {
      cp = ((cp & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
      length = 3;
    }
    if (cp == ' ' || cp == '\t' || cp == '\n' || cp == '\r' || cp == '\f' || (cp >= 0x4E00 && cp <= 0x9FCC)) {
      pieces += 1;
      inWord = false;
      word = 0;
    } else {
      if (!inWord) pieces += 1;
      inWord = true;
      word += std::size_t(length);
      *longestWord = std::max(*longestWord, word);
    }
    for (int i = 0; i < length && *p; ++i) ++p;
  }
  return pieces;
}

}  // namespace

namespace {

long long threadCpuNs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

// The measuring parse's memory, every block of it known, and its end: the parser's
// allocator leaves the parse (a jump back over the parser's own frames, which hold nothing
// to release) once it has taken its processor time or memory, and the blocks are freed.
// Each block carries its size and its place in a list of all of them in front of it.
struct ParseArena {
  struct alignas(std::max_align_t) Header {
    Header* previous;
    Header* next;
    std::size_t size;
  };
  Header* last = nullptr;
  std::size_t bytes = 0;
  long long deadlineNs = 0;
  unsigned calls = 0;
  std::jmp_buf jump;

  ParseArena() = default;
  ParseArena(const ParseArena&) = delete;
  ParseArena& operator=(const ParseArena&) = delete;
  ~ParseArena() {
    while (last) {
      Header* previous = last->previous;
      std::free(last);
      last = previous;
    }
  }

  static void* allocate(void* userdata, size_t size) {
    auto* arena = static_cast<ParseArena*>(userdata);
    if (((++arena->calls & 255) == 0 && threadCpuNs() > arena->deadlineNs) ||
        size > HtmlViewBounds::kMaxParseBytes - arena->bytes) {
      std::longjmp(arena->jump, 1);
    }
    auto* header = static_cast<Header*>(std::malloc(sizeof(Header) + size));
    if (!header) std::longjmp(arena->jump, 1);
    header->previous = arena->last;
    header->next = nullptr;
    header->size = size;
    if (arena->last) arena->last->next = header;
    arena->last = header;
    arena->bytes += size;
    return header + 1;
  }
  static void release(void* userdata, void* block) {
    if (!block) return;
    auto* arena = static_cast<ParseArena*>(userdata);
    Header* header = static_cast<Header*>(block) - 1;
    if (header->previous) header->previous->next = header->next;
    if (header->next) header->next->previous = header->previous;
    if (arena->last == header) arena->last = header->previous;
    arena->bytes -= header->size;
    std::free(header);
  }
};

// The parse of the markup, or null when it took its arena's time or memory.
GumboOutput* parseWithin(const GumboOptions* options, ParseArena* arena, std::string_view html) {
  if (setjmp(arena->jump) != 0) return nullptr;
  return gumbo_parse_with_options(options, html.data(), html.size());
}

}  // namespace

std::string htmlBoundPassed(std::string_view html, std::string_view masterCss) {
  const std::string tooDeep = "its elements nest deeper than " + std::to_string(HtmlViewBounds::kMaxDepth) + " levels";
  const std::string tooMany = "it has too many elements and words to lay out";
  if (const MarkupDepth depth = markupDepth(html, 2 * HtmlViewBounds::kMaxDepth); depth.deeper) {
    // Tables each add a few levels: many inside each other are said as such.
    if (depth.tables > std::size_t(HtmlViewBounds::kMaxTableDepth)) {
      return "its tables nest deeper than " + std::to_string(HtmlViewBounds::kMaxTableDepth) + " levels";
    }
    return tooDeep;
  }
  // The parse errors are not read: none is kept (each would copy the stack of open elements).
  ParseArena arena;
  arena.deadlineNs = threadCpuNs() + HtmlViewBounds::kMaxParseCpuMs * 1'000'000LL;
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = &ParseArena::allocate;
  options.deallocator = &ParseArena::release;
  options.userdata = &arena;
  options.max_errors = 0;
  GumboOutput* output = parseWithin(&options, &arena, html);
  if (!output) return "it takes too long to read";
  struct Step {
    const GumboNode* node;
    int depth;
    int tables;
    int table;  // the innermost table's index in `grids`, -1 outside tables
  };
  // A table's grid: the layout makes a cell for every row and column, spanned or not.
  struct Grid {
    double rows = 0;
    double columns = 0;
    double rowSpan = 1;
  };
  std::vector<Grid> grids;
  auto span = [](const GumboElement& cell, const char* name) {
    const GumboAttribute* attribute = gumbo_get_attribute(&cell.attributes, name);
    const double value = attribute ? std::atof(attribute->value) : 1;
    return std::clamp(value, 1.0, 1e9);
  };
  std::vector<Step> pending{{output->root, 1, 0, -1}};
  double work = 0, pieces = 0;
  std::size_t longestWord = 0;
  TreeShape tree;
  std::vector<std::string_view> sheets;
  std::string passed;
  while (!pending.empty() && passed.empty()) {
    const Step step = pending.back();
    pending.pop_back();
    const GumboNode* node = step.node;
    work += std::pow(3.0, step.tables);
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA) {
      // The text of style sheets and scripts is not laid out.
      const GumboNode* parent = node->parent;
      const bool laidOut = !parent || parent->type != GUMBO_NODE_ELEMENT ||
                           (parent->v.element.tag != GUMBO_TAG_STYLE && parent->v.element.tag != GUMBO_TAG_SCRIPT);
      if (laidOut) pieces += textPieces(node->v.text.text, &longestWord);
    }
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) continue;
    const GumboElement& element = node->v.element;
    const int tables = step.tables + (element.tag == GUMBO_TAG_TABLE ? 1 : 0);
    int table = step.table;
    if (element.tag == GUMBO_TAG_TABLE) {
      table = int(grids.size());
      grids.emplace_back();
    } else if (element.tag == GUMBO_TAG_TR && table >= 0) {
      Grid& grid = grids[std::size_t(table)];
      double columns = 0;
      for (unsigned i = 0; i < element.children.length; ++i) {
        const auto* cell = static_cast<const GumboNode*>(element.children.data[i]);
        if (cell->type != GUMBO_NODE_ELEMENT) continue;
        if (cell->v.element.tag != GUMBO_TAG_TD && cell->v.element.tag != GUMBO_TAG_TH) continue;
        columns += span(cell->v.element, "colspan");
        grid.rowSpan = std::max(grid.rowSpan, span(cell->v.element, "rowspan"));
      }
      grid.rows += 1;
      grid.columns = std::max(grid.columns, columns);
    }
    for (unsigned i = 0; i < element.attributes.length; ++i) {
      std::size_t longest = 0;
      const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
      tree.longestAttribute = std::max(tree.longestAttribute, textPieces(attribute->value, &longest));
    }
    tree.elements += 1;
    tree.depths[std::min(step.depth, HtmlViewBounds::kMaxDepth + 1)] += 1;
    std::string tag;
    if (element.tag != GUMBO_TAG_UNKNOWN) {
      tag = gumbo_normalized_tagname(element.tag);
    } else {
      GumboStringPiece original = element.original_tag;
      gumbo_tag_from_original_text(&original);
      tag = lowered(std::string_view(original.data, original.length));
    }
    // Past a few hundred names, elements of new names count only among all elements (a
    // selector whose rightmost part names them is then weighed against all).
    auto byDepth = tree.tagDepths.find(tag);
    if (byDepth == tree.tagDepths.end() && tree.tagDepths.size() < kMaxTagNames) {
      byDepth = tree.tagDepths.emplace(std::move(tag), std::vector<double>(HtmlViewBounds::kMaxDepth + 2, 0)).first;
    }
    if (byDepth != tree.tagDepths.end()) {
      byDepth->second[std::size_t(std::min(step.depth, HtmlViewBounds::kMaxDepth + 1))] += 1;
    } else {
      tree.untracked = true;
    }
    const double children = element.children.length;
    tree.siblingSteps += children * children;
    tree.widestRow = std::max(tree.widestRow, children);
    if (element.tag == GUMBO_TAG_STYLE) {
      for (unsigned i = 0; i < element.children.length; ++i) {
        const auto* child = static_cast<const GumboNode*>(element.children.data[i]);
        if (child->type == GUMBO_NODE_TEXT) sheets.emplace_back(child->v.text.text);
      }
    }
    if (step.depth > HtmlViewBounds::kMaxDepth) {
      passed = tooDeep;
    } else if (tables > HtmlViewBounds::kMaxTableDepth) {
      passed = "its tables nest deeper than " + std::to_string(HtmlViewBounds::kMaxTableDepth) + " levels";
    } else if (work > HtmlViewBounds::kMaxLayoutWork) {
      passed = "it is too large to lay out";
    } else if (tree.elements * HtmlViewBounds::kElementWeight + pieces > HtmlViewBounds::kMaxBoxWeight) {
      passed = tooMany;
    }
    for (unsigned i = 0; i < element.children.length; ++i) {
      pending.push_back({static_cast<const GumboNode*>(element.children.data[i]), step.depth + 1, tables, table});
    }
  }
  double gridCells = 0;
  for (const Grid& grid : grids) gridCells += (grid.rows + grid.rowSpan - 1) * grid.columns;
  const double boxes = tree.elements * HtmlViewBounds::kElementWeight + pieces + gridCells * HtmlViewBounds::kGridCellWeight;
  if (passed.empty() && boxes > HtmlViewBounds::kMaxBoxWeight) passed = tooMany;
  if (passed.empty() && longestWord > std::size_t(HtmlViewBounds::kMaxWordBytes)) {
    passed = "it has a word longer than " + std::to_string(HtmlViewBounds::kMaxWordBytes) + " bytes";
  }
  if (passed.empty()) {
    double generated = 0;
    double style = htmlStyleWork(masterCss, tree, HtmlViewBounds::kMaxStyleWork, &generated);
    for (auto sheet : sheets) {
      if (style > HtmlViewBounds::kMaxStyleWork) break;
      style += htmlStyleWork(sheet, tree, HtmlViewBounds::kMaxStyleWork - style, &generated);
    }
    if (style > HtmlViewBounds::kMaxStyleWork) {
      passed = "its style sheets take too long to apply";
    } else if (boxes + generated > HtmlViewBounds::kMaxBoxWeight) {
      passed = tooMany;
    }
  }
  gumbo_destroy_output(&options, output);
  return passed;
}

}  // namespace ui
