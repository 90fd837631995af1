// The in-app page's layout bounds: a page whose elements or tables nest too deep, or whose
// layout would cost too much, is measured before it is laid out and replaced by a note that
// says why; pages within the bounds are laid out whole.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/HtmlView.h"
#include "platform/ui/WebView.h"
#include "tests/ui/UiTestSupport.h"

namespace {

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

class HtmlViewBoundsTest : public UiTest {};

TEST_F(HtmlViewBoundsTest, PagesPastTheLayoutBoundsShowWhyInsteadOfBeingLaidOut) {
  struct Row {
    const char* name;
    std::string html;
    const char* shows;  // text the view must hold afterwards
  };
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
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto html = std::make_shared<ui::HtmlView>(ui::Rect{0, 0, 375, 600});
    window->addSubview(html);
    html->loadHTML(row.html, "http://127.0.0.1:1/page");
    const std::string text = html->documentText();
    EXPECT_NE(text.find(row.shows), std::string::npos) << text.substr(0, 300);
    const bool refused = text.find(kNotShown) != std::string::npos;
    EXPECT_EQ(refused, std::string(row.shows).find("levels") != std::string::npos ||
                           std::string(row.shows).find("too large") != std::string::npos);
    EXPECT_GT(html->documentHeight(), 0);
    html->removeFromSuperview();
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
  EXPECT_EQ(loads->finished, 1);
  EXPECT_EQ(web->pageScripts().size(), 1u);

  web->loadHTMLString(nestedTables(100, "<script>steal()</script>cell"), "http://127.0.0.1:1/deep");
  EXPECT_EQ(loads->finished, 1);
  ASSERT_EQ(loads->failures.size(), 1u);
  EXPECT_NE(loads->failures[0].find("tables nest deeper than 10 levels"), std::string::npos) << loads->failures[0];
  EXPECT_TRUE(web->pageScripts().empty());
  EXPECT_NE(web->htmlView().documentText().find(kNotShown), std::string::npos);
  EXPECT_EQ(web->currentURL(), "http://127.0.0.1:1/deep");
  EXPECT_TRUE(web->canGoBack());
}

}  // namespace
