#include "platform/ui/HtmlViewBounds.h"

#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <map>
#include <vector>

namespace ui {

namespace {

bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == ':'; }

std::string lowered(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Elements that never hold anything, and elements whose end tag may be left out (a sibling
// of the same kind ends them): neither makes the markup deeper here.
bool addsNoDepth(std::string_view name) {
  static constexpr std::string_view kNames[] = {
      "area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "img", "input", "keygen", "link",
      "meta", "param", "source", "track", "wbr", "li", "p", "td", "th", "tr", "dt", "dd", "option", "optgroup",
      "thead", "tbody", "tfoot", "colgroup", "caption", "rt", "rp", "!doctype"};
  return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

// The end of the tag whose attributes start at `at` (just past its '>', or the markup's
// end), and whether it closed itself with "/>". Quoted attribute values may hold '>'.
std::size_t tagEnd(std::string_view html, std::size_t at, bool* selfClosed) {
  char quote = 0;
  char last = 0;
  for (; at < html.size(); ++at) {
    const char c = html[at];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      *selfClosed = last == '/';
      return at + 1;
    }
    if (!std::isspace(static_cast<unsigned char>(c))) last = c;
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

}  // namespace

bool htmlMarkupNestsDeeperThan(std::string_view html, std::size_t limit) {
  std::vector<std::string> open;
  std::size_t foreign = 0;  // open svg and math elements, where "/>" closes any element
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
    std::string name = lowered(html.substr(at, end - at));
    at = end;
    if (name.empty() || name == "!") continue;
    if (closing) {
      for (auto it = open.rbegin(); it != open.rend(); ++it) {
        if (*it == name) {
          for (auto gone = std::next(it).base(); gone != open.end(); ++gone) {
            if (*gone == "svg" || *gone == "math") --foreign;
          }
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
        if (lowered(html.substr(close + 2, name.size())) == name) break;
        close += 2;
      }
      at = close == std::string_view::npos ? html.size() : close;
      continue;
    }
    if (addsNoDepth(name)) continue;
    bool selfClosed = false;
    const bool entersForeign = name == "svg" || name == "math";
    at = tagEnd(html, at, &selfClosed);
    if (selfClosed && (foreign > 0 || entersForeign)) continue;
    if (entersForeign) ++foreign;
    open.push_back(std::move(name));
    if (open.size() > limit) return true;
  }
  return false;
}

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

std::string htmlBoundPassed(std::string_view html, std::string_view masterCss) {
  const std::string tooDeep = "its elements nest deeper than " + std::to_string(HtmlViewBounds::kMaxDepth) + " levels";
  const std::string tooMany = "it has too many elements and words to lay out";
  if (htmlMarkupNestsDeeperThan(html, 2 * HtmlViewBounds::kMaxDepth)) return tooDeep;
  GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
  if (!output) return "the page could not be parsed";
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
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  return passed;
}

}  // namespace ui
