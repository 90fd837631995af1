// The kwl program: prepares its data root, then shows the window with the built-in gallery
// of toolkit controls in an SDL2 window, or with --headless renders it to a PNG and exits.
//   kwl [--bundle-id ID] [--data-root DIR] [--headless] [--screenshot PATH] [--scale N]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "main/Gallery.h"
#include "main/WindowHost.h"
#include "platform/foundation/DataRoot.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace {
struct Options {
  bool headless = false;
  std::string screenshot;
  double scale = 2;
  std::string bundleId;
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
  auto window = std::make_shared<ui::Window>();
  window->setRootViewController(makeGalleryController());
  window->makeKeyAndVisible();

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
