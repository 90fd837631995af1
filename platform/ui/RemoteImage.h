#pragma once
// Loads an image from a URL for views and buttons through the shared image downloader
// (platform/net) and delivers it on the main queue. The downloaded picture is turned into an
// image off the main thread, once: every view showing the same picture shares that image
// while any of them holds it. A test or a host may install another loader. Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Error.h"

namespace ui {

class Image;
class Cancellable;

class RemoteImage {
 public:
  using Completion = std::function<void(foundation::Result<std::shared_ptr<const Image>>)>;
  using Loader = std::function<std::shared_ptr<Cancellable>(const std::string& url, Completion)>;

  // The completion runs exactly once on the main queue unless cancelled.
  static std::shared_ptr<Cancellable> load(const std::string& url, Completion completion);
  // The image of `url` when the default loader holds it in memory already, at once: one a
  // view shows already, or a small still (converted here); null otherwise (not loaded yet,
  // evicted, an animation or a large picture no view shows, or another loader installed).
  static std::shared_ptr<const Image> cached(const std::string& url);
  // Null restores the default loader.
  static void setLoader(Loader loader);
  // Whether the default loader is the net downloader (false: the build has no kwl_net).
  static bool usesNetDownloader();
};

}  // namespace ui
