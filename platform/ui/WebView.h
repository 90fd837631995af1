#pragma once
// A web view: loads http(s) pages with GET (the first request may carry extra headers),
// shows them with HtmlView in a vertical scroll view, follows tapped links, and keeps the
// history for back and forward. Before every load the delegate may refuse it (a link of
// another scheme, say). Pages are read as UTF-8 HTML of at most 4 MiB; anything else is
// a failed load that leaves the page shown before. A page past HtmlView's layout bounds is
// a failed load too, but in place: its address joins the history and the view shows why it
// is not shown. Pages are laid out off the main thread (HtmlView's layout thread): the
// delegate hears of the finished or failed load once the page is laid out. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "platform/net/HttpRequest.h"
#include "platform/ui/ScrollView.h"

namespace net {
class Cancellable;
class HttpClient;
struct HttpError;
}  // namespace net

namespace ui {

class HtmlView;
class WebView;

enum class WebViewNavigationType : unsigned char { Other = 0, LinkClicked, BackForward, Reload };

class WebViewDelegate {
 public:
  virtual ~WebViewDelegate() = default;
  virtual bool shouldStartLoad(WebView&, const std::string& /*url*/, WebViewNavigationType) { return true; }
  virtual void webViewDidStartLoad(WebView&) {}
  virtual void webViewDidFinishLoad(WebView&) {}
  virtual void webViewDidFailLoad(WebView&, const std::string& /*message*/) {}
};

class WebView : public ScrollView {
 public:
  static constexpr std::size_t kMaxPageBytes = 4u << 20;
  explicit WebView(const Rect& frame = {});
  ~WebView() override;

  void setWebDelegate(std::weak_ptr<WebViewDelegate> d) { webDelegate_ = std::move(d); }
  void loadRequest(const std::string& url, net::HttpHeaders headers = {});
  // Shows the HTML as the page at `url` (no request), as a finished load once laid out.
  void loadHTMLString(const std::string& html, const std::string& url);
  void goBack();
  void goForward();
  void reload();
  bool canGoBack() const { return index_ > 0; }
  bool canGoForward() const { return index_ + 1 < history_.size(); }
  // True from the request until the page is laid out.
  bool isLoading() const;

  // The page shown: its address ("" before the first), its title and the bodies of its
  // inline scripts.
  const std::string& currentURL() const;
  const std::string& documentTitle() const;
  const std::vector<std::string>& pageScripts() const { return scripts_; }
  HtmlView& htmlView() { return *html_; }

  void setFrame(const Rect& frame) override;

 private:
  void start(const std::string& url, net::HttpHeaders headers, WebViewNavigationType type, std::size_t historyIndex);
  void show(const std::string& html, const std::string& url, WebViewNavigationType type, std::size_t historyIndex);
  void fitContent();
  std::weak_ptr<WebViewDelegate> webDelegate_;
  std::shared_ptr<HtmlView> html_;
  std::shared_ptr<net::HttpClient> client_;
  std::shared_ptr<net::Cancellable> inFlight_;
  std::vector<std::string> history_;
  std::size_t index_ = 0;
  std::vector<std::string> scripts_;
};

}  // namespace ui
