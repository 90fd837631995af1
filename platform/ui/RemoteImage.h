#pragma once
// Loads an image from a URL for views and buttons through the shared image downloader
// (platform/net) and delivers it on the main queue. The downloaded picture is turned into an
// image off the main thread, once: every view showing the same picture shares that image
// while any of them holds it. A test or a host may install another loader. Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/ui/Geometry.h"

namespace ui {

class Image;
class Cancellable;

class RemoteImage {
 public:
  using Completion = std::function<void(foundation::Result<std::shared_ptr<const Image>>)>;
  using Loader = std::function<std::shared_ptr<Cancellable>(const std::string& url, Completion)>;

  // The completion runs exactly once on the main queue unless cancelled.
  static std::shared_ptr<Cancellable> load(const std::string& url, Completion completion);
  // The same for an image shown over `pixels` (the sides of what it fills, in pixels): a
  // still larger than that is decoded straight to a smaller scale where its format allows,
  // and reduced off the main thread to the smallest size that covers them, so that a screen
  // of large pictures holds what it shows. Its size in points is the whole picture's; a
  // larger size asked for later decodes it again (from the memory or disk cache). Another
  // loader installed gets the plain load.
  static std::shared_ptr<Cancellable> load(const std::string& url, Size pixels, Completion completion);
  // The image of `url` when the default loader holds it in memory already, at once: one a
  // view shows already, or a small still (converted here); null otherwise (not loaded yet,
  // evicted, an animation or a large picture no view shows, or another loader installed).
  static std::shared_ptr<const Image> cached(const std::string& url);
  // The same at a size shown (see load): what a load of that size would give.
  static std::shared_ptr<const Image> cached(const std::string& url, Size pixels);
  // Null restores the default loader.
  static void setLoader(Loader loader);
  // Whether the default loader is the net downloader (false: the build has no kwl_net).
  static bool usesNetDownloader();
};

}  // namespace ui
