/*
 * Runs page loads in two asynchronous stages: start fetches over HTTP, then show records the
 * address and hands the HTML to the HtmlView for background layout. Links, back, forward, reload
 * and loadRequest all go through start, each passing the history slot the page will take;
 * loadHTMLString enters at show. The history position moves in show, so a failed request leaves it
 * alone. Callbacks of both stages hold the view weakly and do nothing once it is gone.
 */
#include "platform/ui/WebView.h"

#include "platform/net/Cancellable.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpError.h"
#include "platform/ui/HtmlView.h"

namespace ui {

namespace {
// currentURL returns a reference, so its answer for an empty history must outlive the call.
const std::string kEmpty;

bool isWebURL(const std::string& url) { return url.starts_with("http://") || url.starts_with("https://"); }
}  // namespace

WebView::WebView(const Rect& frame) : ScrollView(frame) {
  html_ = std::make_shared<HtmlView>(Rect{0, 0, frame.width(), frame.height()});
  addSubview(html_);
  net::HttpClientOptions options;
  options.decoding = net::ReplyDecoding::raw;
  options.timeoutMs = 20000;
  options.maxReplyBytes = kMaxPageBytes;
  client_ = std::make_shared<net::HttpClient>(options);
  // These callbacks capture a raw this, so the destructor clears them in case the shared HtmlView
  // outlives this view.
  html_->onLinkClicked = [this](const std::string& url) {
    const std::size_t next = history_.empty() ? 0 : index_ + 1;
    start(url, {}, WebViewNavigationType::LinkClicked, next);
  };
  html_->onRelaidOut = [this] { fitContent(); };
}

WebView::~WebView() {
  if (inFlight_) inFlight_->cancel();
  html_->onLinkClicked = nullptr;
  html_->onRelaidOut = nullptr;
}

bool WebView::isLoading() const { return inFlight_ != nullptr || html_->isLayingOut(); }

const std::string& WebView::currentURL() const { return history_.empty() ? kEmpty : history_[index_]; }
const std::string& WebView::documentTitle() const { return html_->documentTitle(); }

void WebView::loadRequest(const std::string& url, net::HttpHeaders headers) {
  start(url, std::move(headers), WebViewNavigationType::Other, history_.empty() ? 0 : index_ + 1);
}

void WebView::goBack() {
  // The guard also keeps the unsigned index_ - 1 from wrapping at zero.
  if (canGoBack()) start(history_[index_ - 1], {}, WebViewNavigationType::BackForward, index_ - 1);
}

void WebView::goForward() {
  if (canGoForward()) start(history_[index_ + 1], {}, WebViewNavigationType::BackForward, index_ + 1);
}

void WebView::reload() {
  if (!history_.empty()) start(history_[index_], {}, WebViewNavigationType::Reload, index_);
}

void WebView::start(const std::string& url, net::HttpHeaders headers, WebViewNavigationType type,
                    std::size_t historyIndex) {
  auto delegate = webDelegate_.lock();
  // The delegate is asked before the scheme is checked, so it can take over a link such as mailto:
  // by returning false. Either early return leaves a request already in flight running.
  if (delegate && !delegate->shouldStartLoad(*this, url, type)) return;
  if (!isWebURL(url)) {
    if (delegate) delegate->webViewDidFailLoad(*this, "only http and https pages are shown");
    return;
  }
  if (inFlight_) inFlight_->cancel();
  if (delegate) delegate->webViewDidStartLoad(*this);
  std::weak_ptr<WebView> weak = sharedAs<WebView>();
  // url is captured by value because goBack, goForward and reload pass references into history_,
  // which show may change before the reply arrives.
  inFlight_ = client_->get(url, std::move(headers), [weak, url, type, historyIndex](net::HttpResult result) {
    auto self = weak.lock();
    if (!self) return;
    self->inFlight_.reset();
    auto d = self->webDelegate_.lock();
    if (!result) {
      if (d) d->webViewDidFailLoad(*self, result.error().message);
      return;
    }
    const auto& response = result.reply().response;
    const std::string type_ = response.contentType;
    // A reply without a content type is accepted as a page.
    if (!type_.empty() && type_.find("html") == std::string::npos && type_.find("text/plain") == std::string::npos) {
      if (d) d->webViewDidFailLoad(*self, "not an HTML page: " + type_.substr(0, 64));
      return;
    }
    self->show(response.body, response.url.empty() ? url : response.url, type, historyIndex);
  });
}

void WebView::loadHTMLString(const std::string& html, const std::string& url) {
  show(html, url, WebViewNavigationType::Other, history_.empty() ? 0 : index_ + 1);
}

void WebView::show(const std::string& html, const std::string& url, WebViewNavigationType type,
                   std::size_t historyIndex) {
  if (type == WebViewNavigationType::BackForward || type == WebViewNavigationType::Reload) {
    if (historyIndex < history_.size()) history_[historyIndex] = url;
  } else {
    // A new page drops the forward entries: with A, B, C and index_ 0, a link to D arrives with
    // slot 1, leaving A, D and index_ 1. The min stops resize from growing the list with blank
    // entries.
    history_.resize(std::min(history_.size(), historyIndex));
    history_.push_back(url);
    historyIndex = history_.size() - 1;
  }
  index_ = historyIndex;
  // Laid out on the layout thread; the page before stays until this one is ready.
  std::weak_ptr<WebView> weak = sharedAs<WebView>();
  // The shared pointer lets the non-mutable callback move the scripts out once the layout is done;
  // until then pageScripts still returns the earlier page's.
  auto scripts = std::make_shared<std::vector<std::string>>(htmlInlineScripts(html));
  html_->loadHTMLInBackground(html, url, [weak, scripts](foundation::Status shown) {
    auto self = weak.lock();
    if (!self) return;
    // A page past the layout's bounds is replaced by a note saying why; its scripts never run.
    self->scripts_ = shown ? std::move(*scripts) : std::vector<std::string>{};
    self->fitContent();
    // Rests the page's top just below the inset: a top inset of 64 gives an offset of -64.
    self->setContentOffset({0, -self->contentInset().top});
    if (auto d = self->webDelegate_.lock()) {
      if (shown) d->webViewDidFinishLoad(*self);
      else d->webViewDidFailLoad(*self, shown.error().message);
    }
  });
}

void WebView::fitContent() {
  const double width = bounds().width();
  // A short page is stretched to the view: 300 points of document in a view 600 high give a
  // content height of 600. The width equals the bounds, so there is nothing to scroll sideways.
  const double height = std::max(bounds().height(), html_->documentHeight());
  html_->setFrame({0, 0, width, height});
  setContentSize({width, height});
}

void WebView::setFrame(const Rect& frame) {
  ScrollView::setFrame(frame);
  fitContent();
}

}  // namespace ui
