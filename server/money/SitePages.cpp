/*
 * Builds whole HTML pages as strings and answers them from GET handlers. The fixed pages come from
 * one table: mounting walks it, registers a route for each entry, and each request renders its
 * entry in the language asked for. The payment page is built apart, from the packages on sale and
 * the one picked. Text from the request is checked before use: a package id is reduced to a number
 * that must name a package, and a host must be of plain characters.
 */
#include "server/money/SitePages.h"

#include <httplib.h>

#include <cctype>
#include <cstdint>
#include <optional>
#include <string>

#include "server/money/WalletOperations.h"

namespace kwlserver {

namespace {

// One fixed page. The bodies are HTML and go into the page unescaped, so a literal "<" or "&" in
// their text must be written as an entity.
struct Page {
  const char* path;
  const char* titleEn;
  const char* titleZh;
  const char* bodyEn;
  const char* bodyZh;
  bool shares;
};

// The handlers keep references to these entries, which works because the table has static storage.
// A new entry here gets its route without further code.
constexpr Page kPages[] = {
    {"/about", "About us", "关于我们",
     "<p>kwl is a live-streaming client: go live from a camera, watch others and join their rooms.</p>",
     "<p>kwl 是一个直播客户端：用摄像头开播，观看别人的直播并加入直播间。</p>", false},
    {"/help", "Help centre", "帮助中心",
     "<h2>Going live</h2><p>Tap the record button, allow the camera and the microphone, and start.</p>"
     "<h2>Gifts</h2><ul><li>New users start with 1000 gold bars.</li><li>Gifts are paid with gold bars.</li></ul>"
     "<p><a href=\"/terms\">User agreement</a></p>",
     "<h2>开播</h2><p>点击录制按钮，允许使用相机和麦克风，然后开始。</p>"
     "<h2>礼物</h2><ul><li>新用户有 1000 金条。</li><li>礼物用金条支付。</li></ul>"
     "<p><a href=\"/terms\">用户协议</a></p>",
     true},
    {"/terms", "User agreement", "用户协议",
     "<p>This development server keeps its data on this machine only.</p>", "<p>本开发服务器的数据只保存在本机。</p>", false},
    {"/campaign", "Campaign", "活动",
     "<p>Invite your friends to watch live broadcasts together.</p>", "<p>邀请好友一起看直播。</p>", true},
};

// Puts a page together in the order head, title, optional share link, body. With an empty origin
// the share link holds the path alone, for example "/help".
std::string render(const Page& page, bool english, const std::string& origin) {
  const std::string title = english ? page.titleEn : page.titleZh;
  std::string html =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title +
      "</title><style>body{margin:16px;color:#333;font-size:15px}h1{color:#ff5353;font-size:22px}"
      "h2{font-size:17px;margin:12px 0 4px}p{margin:8px 0}</style></head><body><h1>" +
      title + "</h1>";
  if (page.shares) {
    // A link the reader may tap to share the page through the program's bridge; the page
    // never shares by itself.
    html += "<p><a id=\"share\" href=\"javascript:KwlApp.shareWechat({weixin_url: '" + origin + page.path +
            "', weixin_content: document.title, weixin_image: ''})\">" +
            (english ? "Share with WeChat friends" : "分享给微信好友") + "</a></p>";
  }
  // The body comes last, so the share link stands between the heading and the text.
  return html + (english ? page.bodyEn : page.bodyZh) + "</body></html>";
}

// A package id as the page's address gives it: digits only, of a package on sale.
std::optional<std::int64_t> pickedPackage(const std::string& text) {
  // At most nine digits, so the largest value is 999999999 and std::stoll below can't throw for
  // range.
  if (text.empty() || text.size() > 9) return std::nullopt;
  for (char c : text) {
    // The cast matters: std::isdigit is undefined for a negative char, which a UTF-8 byte can be.
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
  }
  const std::int64_t id = std::stoll(text);
  // A well-formed number that names no package counts as nothing picked, just as malformed text
  // does.
  if (!findGoldBarPackage(id)) return std::nullopt;
  return id;
}

}  // namespace

// The picked text is never put into the page. It only selects which package gets the "picked"
// class, and the ids in the links come from the package table.
std::string SitePages::paymentPage(bool english, const std::string& pickedText) {
  const auto picked = pickedPackage(pickedText);
  const std::string title = english ? "Buy gold bars" : "购买金条";
  std::string html =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title +
      "</title><style>body{margin:16px;color:#333;font-size:15px}h1{color:#ff5353;font-size:22px}"
      "div.package{border:1px solid #ddd;border-radius:6px;padding:8px 12px;margin:10px 0}"
      "div.picked{border:2px solid #ff5353;background-color:#fff4f4}"
      "p{margin:4px 0}span.price{color:#ff5353;font-weight:bold}a{color:#1a73e8;margin-right:16px}"
      "</style></head><body><h1>" +
      title + "</h1><p>" +
      (english ? "Pick a package and a way to pay; the bars arrive as soon as the payment is settled."
               : "选择金条套餐和支付方式，支付完成后金条即时到账。") +
      "</p>";
  for (const auto& p : kGoldBarPackages) {
    const bool isPicked = picked && *picked == p.id;
    const std::string id = std::to_string(p.id);
    html += std::string("<div class=\"package") + (isPicked ? " picked" : "") + "\" id=\"package-" + id + "\"><p>" +
            std::to_string(p.bars) + (english ? " gold bars" : " 金条");
    // The bonus is shown only where there is one: 100 bars with 10 free read "100 gold bars + 10
    // free".
    if (p.freeBars > 0) html += (english ? " + " : " + 赠送 ") + std::to_string(p.freeBars) + (english ? " free" : "");
    html += " <span class=\"price\">¥" + std::to_string(p.price) + "</span>";
    if (isPicked) html += english ? " (picked)" : "（已选）";
    html += "</p><p><a href=\"kwl://purchase_bars/" + id + "/alipay\">" + (english ? "Alipay" : "支付宝支付") +
            "</a><a href=\"kwl://purchase_bars/" + id + "/wechat\">" + (english ? "WeChat Pay" : "微信支付") +
            "</a></p></div>";
  }
  return html + "</body></html>";
}

void SitePages::mount(httplib::Server& server) {
  server.Get("/pay", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(paymentPage(req.get_param_value("preferred_language") == "en", req.get_param_value("bar_product_id")),
                    "text/html; charset=utf-8");
  });
  // The loop variable is a reference to the table's entry, so capturing it by reference leaves the
  // handler bound to that entry after the loop ends.
  for (const Page& page : kPages) {
    server.Get(page.path, [&page](const httplib::Request& req, httplib::Response& res) {
      const bool english = req.get_param_value("preferred_language") == "en";
      const std::string host = req.get_header_value("Host");
      // The origin goes into a script text: only a plain host and port are used.
      bool plain = !host.empty() && host.size() < 256;
      // A single other character rejects the whole host: "localhost:8080" passes, while a quote,
      // which would end the script's text, makes the origin empty.
      for (char c : host) plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == ':' || c == '-');
      const std::string origin = plain ? "http://" + host : "";
      res.set_content(render(page, english, origin), "text/html; charset=utf-8");
    });
  }
}

}  // namespace kwlserver
