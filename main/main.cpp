// The kwl program: prepares its data root, hands control to the application delegate, which
// starts the services and chooses the first screen (the sign-in screen, or the root tab bar
// with a stored session), and shows its window in an SDL2 window, or with --headless renders
// it to a PNG once start-up has settled and exits. --open-url and --push stand in for the
// system handing the application an app link or a push; --gallery shows the toolkit gallery.
//   kwl [--bundle-id ID] [--data-root DIR] [--headless] [--screenshot PATH] [--scale N]
//       [--open-url kwl://...] [--push FILE.json] [--gallery]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"

#include "app/shell/KWLAppDelegate.h"
#include "app/core/KWLConfigurationFile.h"
#include "main/Gallery.h"
#include "main/LocalServices.h"
#include "platform/foundation/FileSystem.h"
#include "platform/net/HttpClient.h"
#include "platform/services/PushClient.h"
#include "main/WindowHost.h"
#include "platform/foundation/DataRoot.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace {
// Runs the main loop until start-up requests have been answered and the root is no longer
// the blank review screen (bounded).
void settleStartUp(KWLAppDelegate& delegate) {
  auto& loop = foundation::RunLoop::main();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(12);
  while (std::chrono::steady_clock::now() < deadline) {
    loop.runOnce(std::chrono::milliseconds(20));
    const bool blank = !delegate.tabBarViewController() && !delegate.loginViewController();
    if (!blank && net::HttpClient::transfersInFlight() == 0) {
      // One more turn for replies already queued on the main queue.
      for (int i = 0; i < 5; ++i) loop.runOnce(std::chrono::milliseconds(10));
      if (net::HttpClient::transfersInFlight() == 0) return;
    }
  }
}

// An app link from outside brings the application to the front: it arrives while inactive.
void deliverURL(KWLAppDelegate& delegate, const std::string& url) {
  auto& app = ui::Application::shared();
  app.setState(ui::ApplicationState::Inactive);
  delegate.applicationOpenURLOptions(url, foundation::Value::object());
  app.setState(ui::ApplicationState::Active);
}

bool deliverPush(const std::string& file) {
  auto bytes = foundation::readFile(file);
  auto payload = bytes ? foundation::parseJson(*bytes) : std::nullopt;
  if (!payload || !payload->is_object()) {
    std::fprintf(stderr, "kwl: %s does not hold a JSON dictionary\n", file.c_str());
    return false;
  }
  auto push = services::PushClient::shared();
  if (!push->isRegisteredForRemoteNotifications()) push->registerForRemoteNotifications(7);
  if (auto s = push->deliverRemoteNotification(*payload); !s) {
    std::fprintf(stderr, "kwl: push not delivered: %s\n", s.error().message.c_str());
    return false;
  }
  return true;
}

std::string rootName(const KWLAppDelegate& delegate) {
  if (delegate.tabBarViewController()) return "KWLTabBarViewController";
  if (delegate.loginViewController()) return "KWLLoginViewController";
  return "blank";
}

struct Options {
  bool headless = false;
  std::string screenshot;
  double scale = 2;
  std::string bundleId;
  bool gallery = false;
  std::vector<std::string> openURLs;
  std::vector<std::string> pushFiles;
};

bool parse(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "kwl: %s needs a value\n", name);
        return nullptr;
      }
      return argv[++i];
    };
    if (std::strcmp(a, "--headless") == 0) {
      o->headless = true;
    } else if (std::strcmp(a, "--screenshot") == 0) {
      const char* v = value(a);
      if (!v) return false;
      o->screenshot = v;
    } else if (std::strcmp(a, "--scale") == 0) {
      const char* v = value(a);
      if (!v) return false;
      char* end = nullptr;
      const double s = std::strtod(v, &end);
      if (end == v || *end || !(s >= 0.5 && s <= 4)) {
        std::fprintf(stderr, "kwl: --scale wants a number from 0.5 to 4, not \"%s\"\n", v);
        return false;
      }
      o->scale = s;
    } else if (std::strcmp(a, "--data-root") == 0) {
      const char* v = value(a);
      if (!v) return false;
      foundation::DataRoot::shared().setRoot(v);
    } else if (std::strcmp(a, "--gallery") == 0) {
      o->gallery = true;
    } else if (std::strcmp(a, "--open-url") == 0) {
      const char* v = value(a);
      if (!v) return false;
      o->openURLs.emplace_back(v);
    } else if (std::strcmp(a, "--push") == 0) {
      const char* v = value(a);
      if (!v) return false;
      o->pushFiles.emplace_back(v);
    } else if (std::strcmp(a, "--bundle-id") == 0) {
      const char* v = value(a);
      if (!v) return false;
      if (*v) o->bundleId = v;
    } else if (std::strncmp(a, "--bundle-id=", 12) == 0 && a[12]) {
      o->bundleId = a + 12;
    }
  }
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  foundation::RunLoop::main();
  Options options;
  if (!parse(argc, argv, &options)) return 2;
  // The variant: --bundle-id, else $KWL_BUNDLE_ID, else the default one.
  std::string bundleId = options.bundleId;
  if (const char* env = std::getenv("KWL_BUNDLE_ID"); bundleId.empty() && env && *env) bundleId = env;
  if (bundleId.empty()) bundleId = "com.qtx.qtx";
  auto& root = foundation::DataRoot::shared();
  root.setBundleIdentifier(bundleId);
  std::printf("kwl %s (%s)\ndata root: %s\n", KWL_VERSION, bundleId.c_str(), root.root().c_str());
  if (auto s = root.ensure(); !s) {
    std::fprintf(stderr, "kwl: %s\n", s.error().message.c_str());
    return 1;
  }
  if (options.headless && options.screenshot.empty()) {
    std::fprintf(stderr, "kwl: --headless without --screenshot has nothing to do\n");
    return 2;
  }

  ui::Screen::main().setScale(options.scale);
  std::shared_ptr<ui::Window> window;
  std::shared_ptr<KWLAppDelegate> delegate;
  if (options.gallery) {
    window = std::make_shared<ui::Window>();
    window->setRootViewController(makeGalleryController());
    window->makeKeyAndVisible();
  } else {
    installLocalServices(KWLConfigurationFile::shared());
    delegate = std::make_shared<KWLAppDelegate>();
    KWLAppDelegate::setSharedAppDelegate(delegate);
    delegate->applicationDidFinishLaunchingWithOptions(foundation::Value::object());
    window = delegate->window();
    settleStartUp(*delegate);
    for (const auto& url : options.openURLs) deliverURL(*delegate, url);
    for (const auto& file : options.pushFiles) {
      if (!deliverPush(file)) return 1;
    }
    if (!options.openURLs.empty() || !options.pushFiles.empty()) settleStartUp(*delegate);
    std::printf("root: %s\n", rootName(*delegate).c_str());
  }

  if (options.headless) {
    if (auto s = WindowHost::renderToPng(*window, options.scale, options.screenshot); !s) {
      std::fprintf(stderr, "kwl: cannot write %s: %s\n", options.screenshot.c_str(), s.error().message.c_str());
      return 1;
    }
    std::printf("screenshot: %s\n", options.screenshot.c_str());
    return 0;
  }
  WindowHost host(window, options.scale);
  if (auto s = host.open("kwl"); !s) {
    std::fprintf(stderr, "kwl: no window (%s); use --headless --screenshot PATH without a display\n",
                 s.error().message.c_str());
    return 1;
  }
  return host.run(options.screenshot);
}
