#pragma once
// The in-app web page. This build has no web engine: the screen shows the page's address
// (its first page counts as loaded once the view is), and takes navigations and load
// events as an engine would hand them over. Links whose scheme begins with "kwl" are never
// loaded; they go to the app-link router with this screen, marked as coming from the
// product's own site only when the page that has loaded is one of its pages (a navigation
// that was asked for but has not finished loading does not count).
// When it loads it receives the results of purchases that its links start.
// Main queue.
#include <memory>
#include <optional>
#include <string>

#include "app/ui/KWLBaseViewController.h"

namespace ui {
class Label;
}

class KWLWebViewController : public KWLBaseViewController {
 public:
  KWLWebViewController(std::string title, std::string url);

  // The site root of the current edition and mode, the path (a leading site root is cut)
  // and "?preferred_language=" with the stored app language.
  static std::string webViewURLWithPath(std::string_view path);
  // Whether `url` is a page of the product's own site.
  static bool isSiteURL(std::string_view url);

  void setShowCloseButton(bool show);
  bool showCloseButton() const { return showCloseButton_; }

  // A navigation the page asks for; true when the page loads it.
  bool shouldStartLoadWithURL(const std::string& url);
  // The engine's load event: the page at `url` has finished loading. (A failed load
  // leaves the page loaded before.)
  void webViewDidFinishLoad(const std::string& url);
  // The last address asked for, and the page that has actually loaded (empty before).
  const std::string& currentURL() const { return url_; }
  const std::string& loadedURL() const { return loadedURL_; }

  void viewDidLoad() override;

 private:
  std::shared_ptr<KWLWebViewController> self() { return std::static_pointer_cast<KWLWebViewController>(shared_from_this()); }
  std::string url_;
  std::string loadedURL_;
  bool showCloseButton_ = false;
  std::shared_ptr<ui::Label> addressLabel_;
};
