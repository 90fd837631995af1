// The web payment page: every package on sale with its two purchase links, the package the
// address names marked when it is one on sale, and nothing of the address echoed.
#include <gtest/gtest.h>
#include <httplib.h>

#include <string>

#include "server/money/SitePages.h"
#include "tests/server/ServerTestSupport.h"

namespace servertest {
namespace {

std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(PaymentPage, MarksOnlyAPackageOnSaleAndEchoesNothing) {
  struct Row {
    const char* picked;
    const char* marked;  // the id of the marked package, or nullptr
  } rows[] = {
      {"2", "2"}, {"4", "4"}, {"", nullptr}, {"99", nullptr}, {"-1", nullptr}, {"2abc", nullptr},
      {"<script>alert(1)</script>", nullptr}, {"00000000000000000002", nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.picked);
    const std::string html = kwlserver::SitePages::paymentPage(false, row.picked);
    EXPECT_NE(html.find("<title>购买金条</title>"), std::string::npos);
    EXPECT_EQ(occurrences(html, "kwl://purchase_bars/"), 8u) << "two ways for each of four packages";
    EXPECT_NE(html.find("href=\"kwl://purchase_bars/3/wechat\""), std::string::npos);
    if (row.marked) {
      EXPECT_EQ(occurrences(html, " picked\""), 1u);
      EXPECT_NE(html.find(std::string("class=\"package picked\" id=\"package-") + row.marked + "\""), std::string::npos);
    } else {
      EXPECT_EQ(occurrences(html, " picked\""), 0u);
    }
    EXPECT_EQ(html.find("<script"), std::string::npos);
  }
  EXPECT_NE(kwlserver::SitePages::paymentPage(true, "1").find("Buy gold bars"), std::string::npos);
}

class SitePagesTest : public ServerFixture {};

TEST_F(SitePagesTest, ThePaymentPageIsServedWithTheAddressItsOpenerBuilds) {
  start();
  httplib::Client client(app().origin());
  allowSlowAnswers(client);
  auto res = client.Get("/pay?channel=alipay&bar_product_id=3");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(res->body.find("class=\"package picked\" id=\"package-3\""), std::string::npos);
}

// The pages that share do so only from a link the reader taps: no script runs on load.
TEST_F(SitePagesTest, SharingPagesOfferALinkAndRunNoScriptOnLoad) {
  start();
  httplib::Client client(app().origin());
  allowSlowAnswers(client);
  for (const char* path : {"/help", "/campaign"}) {
    auto res = client.Get(path);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 200) << path;
    EXPECT_EQ(res->body.find("<script"), std::string::npos) << path;
    EXPECT_NE(res->body.find("href=\"javascript:KwlApp.shareWechat({weixin_url: '" + app().origin() + path + "'"),
              std::string::npos)
        << path;
  }
}

}  // namespace
}  // namespace servertest
