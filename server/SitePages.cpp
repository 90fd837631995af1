#include "server/SitePages.h"

#include <httplib.h>

#include <cctype>
#include <string>

namespace kwlserver {

namespace {

struct Page {
  const char* path;
  const char* titleEn;
  const char* titleZh;
  const char* bodyEn;
  const char* bodyZh;
  bool shares;
};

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

std::string render(const Page& page, bool english, const std::string& origin) {
  const std::string title = english ? page.titleEn : page.titleZh;
  std::string html =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title +
      "</title><style>body{margin:16px;color:#333;font-size:15px}h1{color:#ff5353;font-size:22px}"
      "h2{font-size:17px;margin:12px 0 4px}p{margin:8px 0}</style></head><body><h1>" +
      title + "</h1>" + (english ? page.bodyEn : page.bodyZh);
  if (page.shares) {
    // The page shares itself through the program's bridge where there is one.
    html += "<script>if (typeof KwlApp !== 'undefined') { KwlApp.shareWechat({weixin_url: '" + origin + page.path +
            "', weixin_content: document.title, weixin_image: ''}); }</script>";
  }
  return html + "</body></html>";
}

}  // namespace

void SitePages::mount(httplib::Server& server) {
  for (const Page& page : kPages) {
    server.Get(page.path, [&page](const httplib::Request& req, httplib::Response& res) {
      const bool english = req.get_param_value("preferred_language") == "en";
      const std::string host = req.get_header_value("Host");
      // The origin goes into a script text: only a plain host and port are used.
      bool plain = !host.empty() && host.size() < 256;
      for (char c : host) plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == ':' || c == '-');
      const std::string origin = plain ? "http://" + host : "";
      res.set_content(render(page, english, origin), "text/html; charset=utf-8");
    });
  }
}

}  // namespace kwlserver
