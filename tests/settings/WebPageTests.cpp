// The in-app web page on its engine: litehtml lays out and draws a page, a tapped link
// reports its resolved address, the Duktape context runs page scripts against the host's
// bridge, and the screen gives the identifying headers and the `KwlApp` bridge to the
// product's own pages only, takes its title from the document and routes "kwl" links.
#include <gtest/gtest.h>

#include <set>

#include "platform/foundation/Json.h"

#include "app/core/KWLShellHooks.h"
#include "app/core/KWLUtility.h"
#include "models/sharing/KWLShareContent.h"
#include "platform/services/JsContext.h"
#include "platform/ui/EventSynthesizer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/HtmlView.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "settings/KWLSoftwareInformationViewController.h"
#include "settings/KWLWebViewController.h"
#include "tests/settings/ScreenshotSupport.h"
#include "tests/shell/ShellTestSupport.h"

using foundation::Value;

namespace kwltest {
namespace {

const char* kHelpPage =
    "<html><head><title>Help centre</title><style>h1{color:#ff5353}</style></head><body style=\"margin:0\">"
    "<a href=\"kwl://broadcasts/12\" style=\"display:block;height:40px\">Watch</a>"
    "<a href=\"javascript:KwlApp.shareWechatMoments({weixin_url: 'http://x.example/help', weixin_content: "
    "document.title})\" style=\"display:block;height:40px\">Share</a>"
    "<h1>Help</h1><p>Going live takes a camera.</p>"
    "<script>KwlApp.shareWechat({weixin_url: 'http://x.example/help', weixin_content: document.title});</script>"
    "<script>throw new Error('page fault');</script>"
    "<script>KwlApp.shareWechatMoments({weixin_content: 'moments'});</script>"
    "</body></html>";

struct Share {
  long type;
  std::string url, description;
};

class WebPageTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    KWLWebViewController::setBridgeShareHandler([this](long type, std::shared_ptr<KWLShareContent> content) {
      shares.push_back({type, content->contentURLPath().value_or(""), content->contentDescription().value_or("")});
    });
    KWLShellHooks::setSkipURL([this](const std::optional<std::string>& url, std::shared_ptr<ui::ViewController>,
                                     KWLURLSkipSource source) { routed.emplace_back(url.value_or(""), source); });
  }
  void TearDown() override {
    KWLWebViewController::setBridgeShareHandler(nullptr);
    KWLShellHooks::setSkipURL(nullptr);
    ShellTest::TearDown();
  }
  std::shared_ptr<KWLWebViewController> open(const std::string& title, const std::string& url) {
    auto page = std::make_shared<KWLWebViewController>(title, url);
    nav = std::make_shared<ui::NavigationController>(page);
    window->setRootViewController(nav);
    settle();
    return page;
  }
  std::shared_ptr<ui::NavigationController> nav;
  std::vector<Share> shares;
  std::vector<std::pair<std::string, KWLURLSkipSource>> routed;
};

TEST_F(WebPageTest, APageIsLaidOutDrawnAndItsLinksReportResolvedAddresses) {
  auto html = std::make_shared<ui::HtmlView>(ui::Rect{0, 0, 375, 600});
  window->addSubview(html);
  std::vector<std::string> links;
  html->onLinkClicked = [&](const std::string& url) { links.push_back(url); };
  html->loadHTML("<html><head><title>T</title></head><body style=\"margin:0\">"
                 "<a href=\"../terms?x=1\" style=\"display:block;height:50px\">Terms</a>"
                 "<p>中文 text that wraps across the width of the view when it is long enough to wrap twice over "
                 "and more</p></body></html>",
                 "http://127.0.0.1:1/docs/help");
  EXPECT_EQ(html->documentTitle(), "T");
  EXPECT_GT(html->documentHeight(), 90);  // the link's 50 points and at least two lines
  EXPECT_NE(html->documentText().find("中文 text"), std::string::npos);
  ui::EventSynthesizer::tap(*window, {20, 20});
  ui::EventSynthesizer::tap(*window, {20, 300});  // below the document: no link
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0], "http://127.0.0.1:1/terms?x=1");
  // The text was drawn: the white picture holds dark, anti-aliased pixels.
  auto image = ui::Renderer::snapshot(*html, 1);
  ASSERT_TRUE(image);
  std::set<std::uint32_t> colours;
  for (int y = 0; y < image->pixelHeight(); y += 2) {
    for (int x = 0; x < image->pixelWidth(); x += 2) colours.insert(image->pixelAt(x, y));
  }
  EXPECT_GT(colours.size(), 4u);
}

TEST(JsContext, RunsScriptsAgainstHostObjectsAndSurvivesExceptions) {
  services::JsContext js;
  std::vector<Value> calls;
  std::vector<std::string> errors;
  js.setExceptionHandler([&](const std::string& m) { errors.push_back(m); });
  js.setValue("document", Value{{"title", "帮助中心"}});
  js.setObject("KwlApp", {{"shareWechat", [&](const Value& v) { calls.push_back(v); }}});
  EXPECT_EQ(js.evaluate("document.title"), std::optional<std::string>("帮助中心"));
  EXPECT_EQ(js.evaluate("1 + 2"), std::optional<std::string>("3"));
  EXPECT_FALSE(js.evaluate("undefined"));
  js.evaluate("KwlApp.shareWechat({a: 1, b: [true, 'x']}); KwlApp.shareWechat();");
  js.evaluate("var o = {}; o.self = o; KwlApp.shareWechat(o);");
  EXPECT_FALSE(js.evaluate("KwlApp.missing()"));
  EXPECT_FALSE(js.evaluate("syntax error here"));
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0], (Value{{"a", 1}, {"b", {true, "x"}}}));
  EXPECT_TRUE(calls[1].is_null());
  EXPECT_TRUE(calls[2].is_null());  // a cycle has no JSON form
  EXPECT_EQ(errors.size(), 2u);
  EXPECT_EQ(js.evaluate("'still' + ' usable'"), std::optional<std::string>("still usable"));
}

TEST_F(WebPageTest, OwnPagesGetHeadersBridgeAndTitleAndForeignPagesGetNeither) {
  // Pages are not signed API requests: let them past the signature check.
  server.setGate([](const FakeRequest&) -> std::optional<FakeReply> { return std::nullopt; });
  server.route("/help", FakeReply::text(kHelpPage, 200, "text/html; charset=utf-8"));
  FakeApiServer foreign;
  foreign.route("/help", FakeReply::text(kHelpPage, 200, "text/html"));

  auto own = open("", server.url("/help"));
  ASSERT_TRUE(pumpUntil([&] { return !own->title().empty(); }));
  EXPECT_EQ(own->title(), "Help centre");
  settle();
  keepScreenshot(*window, "web_page_help");
  const auto request = server.requestsTo("/help").at(0);
  for (const char* header : {"X-KWL-APP-VERSION", "X-KWL-OS-VERSION", "X-KWL-DEVICE-PLATFORM", "X-KWL-DIST-CHANNEL",
                             "X-KWL-DEVICE-IDENTIFIER", "X-KWL-APP-IDENTIFIER"}) {
    EXPECT_TRUE(request.header(header)) << header;
  }
  // The page's scripts asked for two shares as it loaded: a page shares only on a tap.
  EXPECT_TRUE(shares.empty());

  // The tapped "kwl" link goes to the router as coming from the product's page; nothing loads.
  const auto loads = server.requestsTo("/help").size();
  const auto origin = own->webView().htmlView().convertPointToView({20, 20}, nullptr);
  auto* hit = ui::EventSynthesizer::tap(*window, origin);
  settle();
  ASSERT_EQ(routed.size(), 1u) << (hit ? typeid(*hit).name() : "none") << " at " << origin.x << "," << origin.y
                               << " doc " << own->webView().htmlView().documentHeight();
  for (const auto& [url, source] : routed) {
    EXPECT_EQ(url, "kwl://broadcasts/12");
    EXPECT_EQ(source, KWLURLSkipSource::ProductPage);
  }
  EXPECT_EQ(server.requestsTo("/help").size(), loads);

  // The share link tapped: that tap lets the page's script share, once.
  ui::EventSynthesizer::tap(*window, own->webView().htmlView().convertPointToView({20, 60}, nullptr));
  settle();
  ASSERT_EQ(shares.size(), 1u);
  EXPECT_EQ(shares[0].type, 4);
  EXPECT_EQ(shares[0].url, "http://x.example/help");
  EXPECT_EQ(shares[0].description, "Help centre");
  EXPECT_EQ(server.requestsTo("/help").size(), loads);
  // A script running later by itself, after the tap, shares nothing.
  own->javaScriptContext()->evaluate("KwlApp.shareWechat({weixin_content: 'later'})");
  EXPECT_EQ(shares.size(), 1u);

  shares.clear();
  auto other = open("Offer", foreign.url("/help"));
  ASSERT_TRUE(foreign.waitForRequests(1));
  ASSERT_TRUE(pumpUntil([&] { return other->webView().currentURL() == foreign.url("/help"); }));
  EXPECT_FALSE(foreign.requestsTo("/help").at(0).header("X-KWL-DEVICE-IDENTIFIER"));
  EXPECT_TRUE(shares.empty());
  EXPECT_FALSE(other->javaScriptContext());
  EXPECT_EQ(other->title(), "Offer");  // an opener's title stays
}

// A product's page of many scripts that each run to their own time bound: they share one
// bound for the page, so the turn that runs them ends after the first few instead of adding
// up every script's own time.
TEST_F(WebPageTest, APagesScriptsShareOneTimeBound) {
  server.setGate([](const FakeRequest&) -> std::optional<FakeReply> { return std::nullopt; });
  std::string page = "<html><head><title>Spin</title></head><body><p>x</p>";
  for (int i = 0; i < 12; ++i) page += "<script>var ran = (ran || 0) + 1; for (;;) {}</script>";
  page += "<script>var last = true;</script></body></html>";
  server.route("/spin", FakeReply::text(page, 200, "text/html; charset=utf-8"));
  auto own = open("", server.url("/spin"));
  ASSERT_TRUE(pumpUntil([&] { return !own->title().empty(); }));
  ASSERT_TRUE(own->javaScriptContext());
  const auto ran = own->javaScriptContext()->evaluate("ran");
  ASSERT_TRUE(ran);
  EXPECT_LE(std::stoi(*ran), 3);
  EXPECT_FALSE(own->javaScriptContext()->evaluate("typeof last === 'boolean' ? 'ran' : undefined"));
}

// Hostile pages through the screen, from a server: one whose drawing would cost seconds a
// frame (100 font sizes: 0.12 s a frame; window-sized boxes stacked 4,500 deep) is shown as the note saying
// why, and a product page's 3.8 MB inline script is not compiled (it held the main thread
// 481 ms) while the small script after it runs.
TEST_F(WebPageTest, HostilePagesAndScriptsAreRefusedForAReasonTheScreenShows) {
  server.setGate([](const FakeRequest&) -> std::optional<FakeReply> { return std::nullopt; });
  std::string fonts;
  for (int i = 0; i < 100; ++i) {
    fonts += "<div style=\"position:absolute;left:0;top:0;font-size:" + std::to_string(8 + i) + "px\">Ag</div>";
  }
  std::string boxes = "<style>div.s{position:absolute;left:0;top:0;width:375px;height:667px;border:2px solid #888;"
                      "background:#eee}</style>";
  for (int i = 0; i < 4500; ++i) boxes += "<div class=s></div>";
  std::string sum = "var big = 1";
  while (sum.size() < 3800000) sum += "+1";
  server.route("/fonts", FakeReply::text("<html><body>" + fonts + "</body></html>", 200, "text/html; charset=utf-8"));
  server.route("/boxes", FakeReply::text("<html><body>" + boxes + "</body></html>", 200, "text/html; charset=utf-8"));
  server.route("/script", FakeReply::text("<html><head><title>Sum</title></head><body><p>x</p><script>" + sum +
                                              ";</script><script>var small = true;</script></body></html>",
                                          200, "text/html; charset=utf-8"));
  const std::vector<std::pair<std::string, std::string>> pages = {
      {"/fonts", "it draws more than 64 fonts"},
      {"/boxes", "its boxes are drawn over each other too many times"},
  };
  for (const auto& [path, reason] : pages) {
    SCOPED_TRACE(path);
    auto shown = open("", server.url(path));
    ASSERT_TRUE(pumpUntil([&] { return !shown->webView().isLoading(); }, std::chrono::seconds(30)));
    EXPECT_NE(shown->webView().htmlView().documentText().find(reason), std::string::npos)
        << shown->webView().htmlView().documentText();
    ui::Renderer renderer(2);
    renderer.render(*window);
    if (const char* keep = std::getenv("KWL_SCREENSHOT_DIR")) {
      ASSERT_TRUE(renderer.writePng(std::string(keep) + "/web-refused" + path.substr(1) + ".png").ok());
    }
  }
  auto own = open("", server.url("/script"));
  ASSERT_TRUE(pumpUntil([&] { return !own->title().empty(); }, std::chrono::seconds(30)));
  ASSERT_TRUE(own->javaScriptContext());
  EXPECT_EQ(own->javaScriptContext()->evaluate("typeof big"), "undefined");
  EXPECT_EQ(own->javaScriptContext()->evaluate("small"), "true");
}

// The product's page that redirects elsewhere: the identifying headers go to the product's
// origin only, never with the redirect to the other host.
TEST_F(WebPageTest, IdentifyingHeadersStayOnTheProductsOriginThroughARedirect) {
  server.setGate([](const FakeRequest&) -> std::optional<FakeReply> { return std::nullopt; });
  FakeApiServer foreign;
  FakeReply page = FakeReply::text(kHelpPage, 200, "text/html");
  page.headers.emplace("Connection", "close");
  foreign.route("/help", page);
  FakeReply away = FakeReply::text("", 302, "text/html");
  away.headers.emplace("Location", foreign.url("/help"));
  server.route("/go", away);

  auto own = open("", server.url("/go"));
  ASSERT_TRUE(foreign.waitForRequests(1));
  settle();
  EXPECT_TRUE(server.requestsTo("/go").at(0).header("X-KWL-DEVICE-IDENTIFIER"));
  const auto request = foreign.requestsTo("/help").at(0);
  for (const char* header : {"X-KWL-APP-VERSION", "X-KWL-OS-VERSION", "X-KWL-DEVICE-PLATFORM", "X-KWL-DIST-CHANNEL",
                             "X-KWL-DEVICE-IDENTIFIER", "X-KWL-APP-IDENTIFIER"}) {
    EXPECT_FALSE(request.header(header)) << header;
  }
}

TEST_F(WebPageTest, SoftwareInformationOpensTheSitePagesInTheAppLanguage) {
  foundation::UserDefaults::standard().setString(KWLLanguageSettingsKey, "zh-Hant");
  auto info = std::make_shared<KWLSoftwareInformationViewController>();
  nav = std::make_shared<ui::NavigationController>(info);
  window->setRootViewController(nav);
  settle();
  ASSERT_EQ(info->tableView().numberOfRows(0), 3);
  const char* paths[] = {"about", "help", "terms"};
  for (long row = 0; row < 3; ++row) {
    info->didSelectRow(info->tableView(), {0, row});
    settle();
    auto* page = dynamic_cast<KWLWebViewController*>(nav->topViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->webviewURL(), server.origin() + "/" + paths[row] + "?preferred_language=zh-Hant");
    nav->popViewController(false);
    settle();
  }
  // A path that already starts with the site root does not repeat it.
  EXPECT_EQ(KWLWebViewController::webViewURLWithPath(server.origin() + "/help"),
            server.origin() + "/help?preferred_language=zh-Hant");
}

}  // namespace
}  // namespace kwltest
