// The in-app page's layout bounds: a page whose elements or tables nest too deep, or whose
// layout would cost too much (its boxes, its floats, its style sheets' matching), is
// measured before it is laid out and replaced by a note that says why; pages within the
// bounds are laid out whole. The web view lays pages out off the main thread.
#include <gtest/gtest.h>
#include <gumbo.h>
#include <malloc.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/HtmlView.h"
#include "platform/ui/HtmlViewBounds.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/WebView.h"
#include "tests/ui/UiTestSupport.h"

#if defined(__SANITIZE_ADDRESS__)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

using kwltest::pumpUntil;
using uitest::UiTest;

std::string repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// `depth` one-cell tables, each inside the previous one's cell, around `inner`.
std::string nestedTables(int depth, const std::string& inner) {
  return "<html><body>" + repeat("<table><tr><td>", depth) + inner + repeat("</td></tr></table>", depth) +
         "</body></html>";
}

constexpr const char* kNotShown = "无法显示此页面";

struct Row {
  const char* name;
  std::string html;
  const char* shows;  // text the view must hold afterwards
};

class HtmlViewBoundsTest : public UiTest {
 protected:
  void check(const std::vector<Row>& rows);
};

TEST_F(HtmlViewBoundsTest, PagesPastTheLayoutBoundsShowWhyInsteadOfBeingLaidOut) {
  std::string manyRows;
  for (int i = 0; i < 300; ++i) manyRows += "<tr><td>row " + std::to_string(i) + "</td><td>b</td></tr>";
  const std::vector<Row> rows = {
      {"tables 100 deep (3.3 kB; the layout took exponential time)", nestedTables(100, "cell"),
       "tables nest deeper than 10 levels"},
      {"tables 16 deep", nestedTables(16, "cell"), "tables nest deeper than 10 levels"},
      {"elements 100,000 deep", repeat("<div>", 100000) + "deepest", "elements nest deeper than 128 levels"},
      {"tables at the depth bound around many cells", nestedTables(9, "<table>" + manyRows + "</table>"),
       "it is too large to lay out"},
      {"tables 6 deep", nestedTables(6, "six deep"), "six deep"},
      {"elements 100 deep", repeat("<div>", 100) + "hundred deep", "hundred deep"},
      {"a table of 300 rows inside two tables", nestedTables(2, "<table>" + manyRows + "</table>"), "row 299"},
  };
  check(rows);
}

// Pages from a hostile owner that cost the layout seconds to minutes and hundreds of
// megabytes within the older bounds, each small enough to send, and ordinary pages of the
// same kinds that must still show.
TEST_F(HtmlViewBoundsTest, StyleSheetsBoxesAndFloatsAreWeighedBeforeTheLayout) {
  const std::string divs90 = repeat("<div>", 90) + "<span>x</span>" + repeat("</div>", 90);
  std::string nthRules;
  for (int i = 0; i < 2000; ++i) nthRules += "li:nth-child(" + std::to_string(i) + "){color:red}";
  std::string twelveParts;
  for (int i = 0; i < 200; ++i) twelveParts += "p div div div div div div div div div div span.c" + std::to_string(i) + "{color:red}";
  const std::string svgChart = "<svg width=300 height=100>" + repeat("<rect width=\"1\" height=\"9\"/>", 300) + "</svg>";
  const std::string formula = "<math>" + repeat("<mspace width=\"1em\"/>", 300) + "</math>";
  std::string article;
  for (int i = 0; i < 40; ++i) article += "<section><h2>part " + std::to_string(i) + "</h2><p>" + repeat("word ", 60) + "</p></section>";
  const std::vector<Row> rows = {
      // One rule whose descendant parts backtrack over 90 ancestors: 28 s of layout.
      {"one rule of six descendant parts over 90 nested divs (1 kB)",
       "<style>p div div div div div span{color:red}</style>" + divs90, "style sheets take too long to apply"},
      {"200 rules of twelve parts over 90 nested divs", "<style>" + twelveParts + "</style>" + divs90,
       "style sheets take too long to apply"},
      {"2,000 :nth-child rules over 1,000 items", "<style>" + nthRules + "</style><ul>" + repeat("<li>i", 1000) + "</ul>",
       "style sheets take too long to apply"},
      {"a paragraph of 300,000 words", "<p>" + repeat("ab ", 300000) + "</p>", "too many elements and words"},
      {"100,000 spans", repeat("<span>x</span>", 100000), "too many elements and words"},
      {"a table of 250 x 250 cells", "<table>" + repeat("<tr>" + repeat("<td>x", 250), 250) + "</table>",
       "too many elements and words"},
      {"2,000 floating boxes", repeat("<div style=\"float:left;width:3px;height:3px\"></div>", 2000),
       "more than 1000 floating boxes"},
      {"2,000 words inside 120 nested inline elements", repeat("<b><i>", 60) + repeat("word ", 2000),
       "words nest too deep in inline elements"},
      {"content generated before 4,000 elements", "<style>div::before{content:\"" + repeat("w ", 500) + "\"}</style>" +
       repeat("<div></div>", 4000), "too many elements and words"},
      {"an attribute's words generated before 3,000 elements",
       "<style>div:before{content:attr(title)}</style>" + repeat("<div title=\"" + repeat("w ", 100) + "\"></div>", 3000),
       "too many elements and words"},
      {"1,000 rows of cells spanning 1,000 columns", "<table>" + repeat("<tr><td colspan=1000>x</td></tr>", 1000) + "</table>",
       "too many elements and words"},
      {"a table with a generated label per cell (shown)",
       "<style>td::before{content:\"cell \"}</style><table>" + repeat("<tr><td>a<td colspan=2>b", 40) + "</table><p>end</p>",
       "end"},
      {"the same inside divs the page's style makes inline",
       repeat("<div style=\"display:inline\">", 120) + repeat("word ", 2000), "words nest too deep in inline elements"},
      {"a chart of 300 self-closed SVG rectangles", "<p>chart</p>" + svgChart + "<p>after the chart</p>",
       "after the chart"},
      {"a formula of 300 self-closed MathML spaces", formula + "<p>after the formula</p>", "after the formula"},
      {"an article of 40 sections, 2,400 words, with its own style sheet",
       "<style>body section h2{color:#333} section p{margin:4px} .x .y .z a{color:red}</style>" + article,
       "part 39"},
      {"one rule of three descendant parts over 60 nested divs",
       "<style>div div div span{color:red}</style>" + repeat("<div>", 60) + "<span>sixty</span>", "sixty"},
      {"a paragraph of 2,000 words with links and emphasis",
       "<p>" + repeat("plain words <a href=\"/x\">a <b>bold</b> link</a> ", 250) + "</p>", "bold"},
      {"200 floating boxes", repeat("<div style=\"float:left;width:3px;height:3px\">f</div>", 200) + "<p>floats end</p>",
       "floats end"},
  };
  check(rows);
}

// Pages whose layout is cheap but whose drawing is not: every font size is a scaled font with
// glyphs of its own (1,000 sizes took 2.6 s a frame and 1.2 GB), large sizes keep large
// glyphs (150 sizes from 600 px: 612 MB), and boxes drawn over each other paint the window
// again each (4,500 stacked: 1 s a frame). Ordinary pages of the same kinds still show.
TEST_F(HtmlViewBoundsTest, WhatDrawingAPageCostsIsWeighedBeforeItIsShown) {
  auto sizes = [](int count, int from, const char* text) {
    std::string page;
    for (int i = 0; i < count; ++i) {
      page += "<div style=\"position:absolute;left:0;top:0;font-size:" + std::to_string(from + i) + "px\">" + text +
              "</div>";
    }
    return page;
  };
  const std::string stacked =
      "<style>div.s{position:absolute;left:0;top:0;width:375px;height:667px;border:2px solid #888;"
      "background:#eee}</style>";
  std::string headings;
  for (int i = 1; i <= 6; ++i) headings += "<h" + std::to_string(i) + ">heading " + std::to_string(i) + "</h" + std::to_string(i) + ">";
  const std::vector<Row> rows = {
      {"80 font sizes of two letters each (5 kB)", sizes(80, 8, "Ag"), "draws more than 64 fonts"},
      {"70 large font sizes from 600 px (5 kB)", sizes(70, 600, "Ag"), "draws more than 64 fonts"},
      {"40 large font sizes from 600 px", sizes(40, 600, "Ag"), "its text takes too much memory to draw"},
      {"one size of 600 px with the alphabet's letters", sizes(1, 600, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"),
       "its text takes too much memory to draw"},
      {"100 window-sized boxes stacked", stacked + repeat("<div class=s></div>", 100),
       "its boxes are drawn over each other too many times"},
      {"100 boxes a thousand pixels tall stacked far down the page",
       "<div style=\"height:100000px\"></div><div style=\"position:relative\">" +
           repeat("<div style=\"position:absolute;top:0;width:300px;height:1000px;background:#eee\"></div>", 100) +
           "</div>",
       "its boxes are drawn over each other too many times"},
      {"the six heading sizes, a headline of 120 px and body text",
       headings + "<p style=\"font-size:120px\">Big</p><p>" + repeat("body text ", 300) + "</p><p>text end</p>",
       "text end"},
      {"ten cards stacked with a shadow box each",
       stacked + repeat("<div class=s></div>", 10) + "<p style=\"position:relative\">cards end</p>", "cards end"},
      {"40 font sizes of a short line each", sizes(40, 8, "a line") + "<p>sizes end</p>", "sizes end"},
  };
  check(rows);
}

// Every row: the page is shown, or the note saying why not, and the view is never empty.
void HtmlViewBoundsTest::check(const std::vector<Row>& rows) {
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto html = std::make_shared<ui::HtmlView>(ui::Rect{0, 0, 375, 600});
    window->addSubview(html);
    html->loadHTML(row.html, "http://127.0.0.1:1/page");
    const std::string text = html->documentText();
    EXPECT_NE(text.find(row.shows), std::string::npos) << text.substr(0, 300);
    const bool refused = text.find(kNotShown) != std::string::npos;
    const std::string shows = row.shows;
    EXPECT_EQ(refused, shows.find("levels") != std::string::npos || shows.find("too ") != std::string::npos ||
                           shows.find("more than") != std::string::npos);
    EXPECT_GT(html->documentHeight(), 0);
    html->removeFromSuperview();
  }
}

// The deepest element of the parser's own tree for the markup (its errors not kept).
int parsedDepth(const std::string& html) {
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;
  GumboOutput* output = gumbo_parse_with_options(&options, html.data(), html.size());
  int deepest = 0;
  std::vector<std::pair<const GumboNode*, int>> pending{{output->root, 1}};
  while (!pending.empty()) {
    const auto [node, depth] = pending.back();
    pending.pop_back();
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) continue;
    deepest = std::max(deepest, depth);
    const GumboVector& children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) pending.emplace_back(static_cast<GumboNode*>(children.data[i]), depth + 1);
  }
  gumbo_destroy_output(&options, output);
  return deepest;
}

// The depth pre-check stands before the parser, whose cost grows with the square of the
// depth it reaches (a page of 80 kB nested 20,000 deep took 45 s and 4.6 GB): it never
// counts shallower than the parser nests, for the shapes that once slipped past it, and
// sloppy markup that the parser keeps flat is not refused.
TEST(HtmlMarkupDepth, ThePreCheckNeverCountsShallowerThanTheParser) {
  struct Row {
    const char* name;
    std::string prefix;
    std::string piece;  // repeated 400 times; "#" becomes its number
    bool deep;          // whether the parser nests it past the pre-check's limit
  };
  const std::vector<Row> rows = {
      {"an end tag over an object", "", "<div><object></div>", true},
      {"ruby text outside ruby", "", "<rt>", true},
      {"ruby parentheses outside ruby", "", "<rp>x", true},
      {"option groups outside a select", "", "<optgroup>", true},
      {"a span's end over a div", "", "<span><div></span>", true},
      {"a bold end over a div", "", "<b><div></b>", true},
      {"a cell's end outside any table", "", "<td><div></td>", true},
      {"a paragraph's end over an object", "", "<p><object></p>", true},
      {"list items apart by a section", "<ul>", "<li><section>", true},
      {"void names inside svg", "<svg>", "<source><track>", true},
      {"svg's style holding elements", "<svg><style>", "<g>", true},
      {"formatting reopened in each paragraph", "", "<p><b id=\"#\">x</p>", true},
      // Tags read as the tokenizer reads them.
      {"a quote inside an attribute's name", "<div a\"b>", "<div>", true},
      {"a comment ended by --!>", "<!-- x --!>", "<div>", true},
      {"an unquoted value ending in a slash inside svg", "<svg>", "<g x=a/>", true},
      {"paragraphs left open", "", "<p>text", false},
      {"list items left open", "<ul>", "<li>item", false},
      {"list items left open in their lists", "", "<ul><li>a<li>b</ul>", false},
      {"definitions left open", "<dl>", "<dt>term<dd>text", false},
      {"rows and cells left open", "<table>", "<tr><td>a<td>b", false},
      {"a span left open in a div", "", "<div><span>x</div>", false},
      {"ruby text in ruby", "", "<ruby>a<rt>b<rp>c</ruby>", false},
      {"options in a select", "", "<select><option>a<option>b</select>", false},
      {"self-closed svg elements", "<svg>", "<path d=\"M0 0\"/>", false},
      {"headings and breaks", "", "<h1>a<h2>b</h2><br><img src=x>", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::string html = "<html><body>" + row.prefix;
    for (int i = 0; i < 400; ++i) {
      std::string piece = row.piece;
      if (const auto hash = piece.find('#'); hash != std::string::npos) piece.replace(hash, 1, std::to_string(i));
      html += piece;
    }
    const int parsed = parsedDepth(html);
    EXPECT_EQ(parsed > 2 * ui::HtmlViewBounds::kMaxDepth, row.deep) << "the parser nests " << parsed;
    EXPECT_EQ(ui::htmlMarkupNestsDeeperThan(html, 2 * ui::HtmlViewBounds::kMaxDepth), row.deep);
    if (row.deep) {
      EXPECT_EQ(ui::htmlBoundPassed(html, ""), "its elements nest deeper than 128 levels");
    }
  }
}

struct Loads : ui::WebViewDelegate {
  std::vector<std::string> failures;
  int finished = 0;
  void webViewDidFinishLoad(ui::WebView&) override { ++finished; }
  void webViewDidFailLoad(ui::WebView&, const std::string& message) override { failures.push_back(message); }
};

// In the web view such a page is a failed load: the delegate hears why, the page's scripts
// never run, and its address joins the history like any page's.
TEST_F(HtmlViewBoundsTest, TheWebViewReportsAPagePastTheBoundsAsAFailedLoadAndRunsNoneOfItsScripts) {
  auto web = std::make_shared<ui::WebView>(ui::Rect{0, 0, 375, 600});
  window->addSubview(web);
  auto loads = std::make_shared<Loads>();
  web->setWebDelegate(loads);
  web->loadHTMLString("<html><body><p>first</p><script>document.title='x'</script></body></html>",
                      "http://127.0.0.1:1/first");
  ASSERT_TRUE(pumpUntil([&] { return !web->isLoading(); }));
  EXPECT_EQ(loads->finished, 1);
  EXPECT_EQ(web->pageScripts().size(), 1u);

  web->loadHTMLString(nestedTables(100, "<script>steal()</script>cell"), "http://127.0.0.1:1/deep");
  ASSERT_TRUE(pumpUntil([&] { return !web->isLoading(); }));
  EXPECT_EQ(loads->finished, 1);
  ASSERT_EQ(loads->failures.size(), 1u);
  EXPECT_NE(loads->failures[0].find("tables nest deeper than 10 levels"), std::string::npos) << loads->failures[0];
  EXPECT_TRUE(web->pageScripts().empty());
  EXPECT_NE(web->htmlView().documentText().find(kNotShown), std::string::npos);
  EXPECT_EQ(web->currentURL(), "http://127.0.0.1:1/deep");
  EXPECT_TRUE(web->canGoBack());
}

// The web view lays a page out off the main thread: the load returns at once with the page
// before still shown, the delegate hears of the new one once it is laid out, a load
// replaced before it ends is never reported, and a width change lays the page out again
// there and fits the scroll view's content to it.
TEST_F(HtmlViewBoundsTest, TheWebViewLaysPagesOutOffTheMainThread) {
  auto web = std::make_shared<ui::WebView>(ui::Rect{0, 0, 375, 600});
  window->addSubview(web);
  auto loads = std::make_shared<Loads>();
  web->setWebDelegate(loads);
  web->loadHTMLString("<p>before</p>", "http://127.0.0.1:1/before");
  ASSERT_TRUE(pumpUntil([&] { return loads->finished == 1; }));

  const std::string longPage = "<p>" + repeat("many words of text ", 2000) + "</p><p>the end</p>";
  web->loadHTMLString("<p>replaced</p>", "http://127.0.0.1:1/replaced");
  web->loadHTMLString(longPage, "http://127.0.0.1:1/long");
  EXPECT_TRUE(web->isLoading());
  EXPECT_EQ(loads->finished, 1);
  EXPECT_NE(web->htmlView().documentText().find("before"), std::string::npos);
  ASSERT_TRUE(pumpUntil([&] { return !web->isLoading(); }));
  EXPECT_EQ(loads->finished, 2);
  EXPECT_TRUE(loads->failures.empty());
  EXPECT_NE(web->htmlView().documentText().find("the end"), std::string::npos);
  const double wide = web->htmlView().documentHeight();
  EXPECT_EQ(web->contentSize().height, wide);

  web->setFrame({0, 0, 200, 600});
  ASSERT_TRUE(pumpUntil([&] { return web->htmlView().documentHeight() > wide * 1.5; }));
  EXPECT_EQ(web->contentSize().height, web->htmlView().documentHeight());
  EXPECT_EQ(loads->finished, 2);
}

// The web view's page is drawn into tiles once, on the layout thread, and later frames reuse
// them: frames after the first draw no tile, the page shows in them, and a part scrolled to
// is drawn there once and then shows too.
TEST_F(HtmlViewBoundsTest, APageIsDrawnOnceIntoTilesThatLaterFramesReuse) {
  auto web = std::make_shared<ui::WebView>(ui::Rect{0, 0, 375, 667});
  window->addSubview(web);
  auto loads = std::make_shared<Loads>();
  web->setWebDelegate(loads);
  std::string article;
  for (int i = 0; i < 60; ++i) {
    article += "<h2 style=\"background:#cde\">part " + std::to_string(i) + "</h2><p>" + repeat("many words ", 40) + "</p>";
  }
  web->loadHTMLString("<body style=\"margin:0\">" + article + "<div style=\"height:40px;background:#000\"></div></body>",
                      "http://127.0.0.1:1/article");
  ASSERT_TRUE(pumpUntil([&] { return !web->isLoading(); }));
  ASSERT_EQ(loads->finished, 1);
  // Many boxes: not drawn on the main thread.
  auto shows = [](const ui::Renderer& r, int fromY, int toY) {
    int inked = 0;
    for (int y = fromY; y < toY; y += 3) {
      for (int x = 0; x < r.pixelWidth(); x += 3) inked += (r.pixelAt(x, y) >> 8) != 0xffffff;
    }
    return inked;
  };
  ui::Renderer renderer(ui::Screen::main().scale());
  const auto before = ui::HtmlView::tilesDrawn();
  for (int frame = 0; frame < 5; ++frame) {
    renderer.render(*window);
    EXPECT_GT(shows(renderer, 0, renderer.pixelHeight()), 1000) << "frame " << frame;
  }
  EXPECT_EQ(ui::HtmlView::tilesDrawn(), before) << "the first tiles are drawn before the page is shown";

  // The end of the page: drawn on the layout thread once, then shown from its tile.
  web->setContentOffset({0, web->contentSize().height - web->bounds().height()});
  renderer.render(*window);
  ASSERT_TRUE(pumpUntil([&] { return ui::HtmlView::tilesDrawn() > before; }));
  ASSERT_TRUE(pumpUntil([&] {
    renderer.render(*window);
    // The black box at the page's end, in the last rows of the window.
    return renderer.pixelAt(renderer.pixelWidth() / 2, renderer.pixelHeight() - 20) == 0x000000ffu;
  }));
  const auto scrolled = ui::HtmlView::tilesDrawn();
  for (int frame = 0; frame < 5; ++frame) renderer.render(*window);
  EXPECT_EQ(ui::HtmlView::tilesDrawn(), scrolled);
}

// A page of few boxes is drawn on the main thread as it scrolls, unless its words cost much
// to shape again at each drawing: a megabyte of them, or words that change writing system at
// every character (200 of 9 kB took 150 ms to draw in one tile). Those are drawn on the
// layout thread: the frame that first shows the page's end shows the background there.
TEST_F(HtmlViewBoundsTest, WordsCostlyToShapeAreDrawnOnTheLayoutThread) {
  std::string mixed;  // a word of 40 characters of 8 writing systems in turn
  for (int i = 0; i < 5; ++i) {
    mixed += "\xd8\xa8\xe0\xa4\x95\xe0\xb8\x81\xd7\x90\xe1\x82\xa0\xd4\xb1\xe1\x88\x80\xce\xb1";
  }
  struct Case {
    const char* name;
    std::string words;
    bool onMainThread;
  };
  const std::vector<Case> cases = {
      {"100 words changing writing system at every character (10 kB)", repeat(mixed + " ", 100), false},
      {"100 Latin words of 700 letters (70 kB)", repeat(std::string(700, 'w') + " ", 100), false},
      {"100 short words", repeat("word ", 100) + "<br>" + repeat("<br>line", 90), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto web = std::make_shared<ui::WebView>(ui::Rect{0, 0, 375, 667});
    window->addSubview(web);
    web->loadHTMLString("<body style=\"margin:0\"><p style=\"margin:0\">" + c.words +
                            "</p><div style=\"height:60px;background:#000\"></div></body>",
                        "http://127.0.0.1:1/words");
    ASSERT_TRUE(pumpUntil([&] { return !web->isLoading(); }));
    ASSERT_GT(web->htmlView().documentHeight(), 2 * ui::HtmlView::kTileHeight + 700);
    ui::Renderer renderer(ui::Screen::main().scale());
    renderer.render(*window);
    web->setContentOffset({0, web->contentSize().height - web->bounds().height()});
    renderer.render(*window);
    auto endShows = [&] { return renderer.pixelAt(renderer.pixelWidth() / 2, renderer.pixelHeight() - 20) == 0x000000ffu; };
    EXPECT_EQ(endShows(), c.onMainThread);
    ASSERT_TRUE(pumpUntil([&] {
      renderer.render(*window);
      return endShows();
    }));
    web->removeFromSuperview();
  }
}

// A glyph drawn as a picture is kept by its font for every page after (some 16,000 of them,
// whatever their size: ten pages of 1,500 distinct CJK characters at 100 px, each within the
// page's bounds, held 676 MB). Large glyphs are filled from their outlines instead, and still
// show; small text, and pictographs (a colour font has no outlines), are drawn as pictures.
TEST_F(HtmlViewBoundsTest, LargeGlyphsAreDrawnFromTheirOutlines) {
  struct Case {
    const char* name;
    std::string html;
    bool outlined;
  };
  const std::vector<Case> cases = {
      {"CJK characters at 100 px", "<p style=\"font-size:100px;margin:0\">\xe4\xb8\x80\xe4\xb8\x81 \xe4\xb8\x82</p>", true},
      {"Latin letters at 16 px", "<p style=\"margin:0\">" + repeat("small words ", 20) + "</p>", false},
      {"a pictograph at 100 px", "<p style=\"font-size:100px;margin:0\">\xf0\x9f\x98\x80</p>", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto web = std::make_shared<ui::WebView>(ui::Rect{0, 0, 375, 667});
    window->addSubview(web);
    const auto before = ui::HtmlView::wordsDrawnFromOutlines();
    web->loadHTMLString("<body style=\"margin:0\">" + c.html + "</body>", "http://127.0.0.1:1/large");
    ASSERT_TRUE(pumpUntil([&] { return !web->isLoading(); }));
    ui::Renderer renderer(ui::Screen::main().scale());
    renderer.render(*window);
    EXPECT_EQ(ui::HtmlView::wordsDrawnFromOutlines() > before, c.outlined);
    int inked = 0;
    for (int y = 0; y < renderer.pixelHeight() / 4; y += 2) {
      for (int x = 0; x < renderer.pixelWidth(); x += 2) inked += (renderer.pixelAt(x, y) >> 8) != 0xffffff;
    }
    EXPECT_GT(inked, 100) << "the text shows";
    web->removeFromSuperview();
  }
}

// The bytes the process has allocated and not freed.
std::size_t allocatedBytes() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

// Pictographs have no outlines in a colour font, so their glyphs were kept as pictures at
// the size drawn, by their font, for every page after: pages of large distinct pictographs,
// each within the page's bounds, grew the process by the square of their size each. They
// are drawn small into pictures kept within a budget and scaled up; they still show.
TEST_F(HtmlViewBoundsTest, LargePictographsAreKeptAsSmallPicturesWithinABudget) {
  std::vector<char32_t> pictographs;
  for (char32_t c = 0x2190; c <= 0x21FF; ++c) pictographs.push_back(c);
  for (char32_t c = 0x2300; c <= 0x23FF; ++c) pictographs.push_back(c);
  for (char32_t c = 0x2600; c <= 0x27BF; ++c) pictographs.push_back(c);
  auto utf8 = [](char32_t c) {
    std::string out;
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
    return out;
  };
  ui::Renderer renderer(2);
  auto show = [&](std::size_t first) {
    std::string words;
    for (std::size_t i = first; i < first + 6; ++i) words += utf8(pictographs[i % pictographs.size()]) + " ";
    auto web = std::make_shared<ui::WebView>(ui::Rect{0, 0, 375, 667});
    window->addSubview(web);
    web->loadHTMLString("<body style=\"margin:0\"><p style=\"font-size:200px;margin:0\">" + words + "</p></body>",
                        "http://127.0.0.1:1/pictographs");
    EXPECT_TRUE(pumpUntil([&] { return !web->isLoading(); }));
    renderer.render(*window);
    web->removeFromSuperview();
  };
  show(pictographs.size() - 6);  // the fonts loaded
  const std::uint64_t drawnBefore = ui::HtmlView::pictographWordsDrawn();
  const std::size_t before = allocatedBytes();
  for (std::size_t first = 0; first + 6 <= 60 * 6; first += 6) show(first);
  const std::size_t grown = allocatedBytes() > before ? allocatedBytes() - before : 0;
  EXPECT_GT(ui::HtmlView::pictographWordsDrawn(), drawnBefore + 60);
  EXPECT_LE(ui::HtmlView::pictographPictureBytes(), ui::HtmlView::kMaxPictographPictureBytes);
  // 360 glyphs at 400 px kept whole would take 58 MB (four times that in colour).
  EXPECT_LT(grown, ui::HtmlView::kMaxPictographPictureBytes + (8u << 20));

  // The last page's pictographs show.
  auto web = std::make_shared<ui::WebView>(ui::Rect{0, 0, 375, 667});
  window->addSubview(web);
  web->loadHTMLString("<body style=\"margin:0\"><p style=\"font-size:200px;margin:0\">" + utf8(0x2600) + "</p></body>",
                      "http://127.0.0.1:1/sun");
  ASSERT_TRUE(pumpUntil([&] { return !web->isLoading(); }));
  renderer.render(*window);
  int inked = 0;
  for (int y = 0; y < 600; y += 2) {
    for (int x = 0; x < 500; x += 2) inked += (renderer.pixelAt(x, y) >> 8) != 0xffffff;
  }
  EXPECT_GT(inked, 2000) << "the pictograph shows, scaled up";
  if (const char* keep = std::getenv("KWL_SCREENSHOT_DIR")) {
    ASSERT_TRUE(renderer.writePng(std::string(keep) + "/page-large-pictograph.png").ok());
  }
  web->removeFromSuperview();
}

}  // namespace
