// The kwl program: prepares its data root, hands control to the application delegate, which
// starts the services and chooses the first screen (the sign-in screen, or the root tab bar
// with a stored session), and shows its window in an SDL2 window, or with --headless renders
// it to a PNG once start-up has settled and exits. --open-url and --push stand in for the
// system handing the application an app link or a push; --gallery shows the toolkit gallery.
// The options are in kUsage; a wrong command line exits with status 2.
#include <chrono>
#include <csignal>
#include <signal.h>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"

#include "app/core/KWLConfigurationFile.h"
#include "main/Gallery.h"
#include "main/LocalServices.h"
#include "main/WindowHost.h"
#include "platform/foundation/Allocator.h"
#include "platform/foundation/DataRoot.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"
#include "platform/net/HttpClient.h"
#include "platform/services/PushClient.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Termination.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "shell/KWLAppDelegate.h"

namespace {
// SIGTERM and SIGINT only note that the program should end; the main thread sees the note
// between the steps of start-up and in the window's loop, and ends through endApplication
// with status 0 whenever it came.
volatile std::sig_atomic_t endRequested = 0;

void noteEndRequest(int) { endRequested = 1; }

void catchEndSignals() {
  struct sigaction action {};
  action.sa_handler = noteEndRequest;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

bool endWasRequested() { return endRequested != 0; }

// Before main as well: the program's own static set-up (and, in a sanitizer build, much
// more) runs first, and a signal then would still end it by the signal.
[[gnu::constructor(101)]] void catchEndSignalsBeforeMain() { catchEndSignals(); }

// Runs the main loop until start-up requests have been answered and the root is no longer
// the blank review screen (bounded).
void settleStartUp(KWLAppDelegate& delegate) {
  auto& loop = foundation::RunLoop::main();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(12);
  while (std::chrono::steady_clock::now() < deadline && !endWasRequested()) {
    loop.runOnce(std::chrono::milliseconds(20));
    const bool blank = !delegate.tabBarViewController() && !delegate.loginViewController();
    if (!blank && net::HttpClient::transfersInFlight() == 0) {
      // One more turn for replies already queued on the main queue.
      for (int i = 0; i < 5; ++i) loop.runOnce(std::chrono::milliseconds(10));
      if (net::HttpClient::transfersInFlight() == 0) return;
    }
  }
}

// Every way the program ends passes here: the window closed, SIGTERM or SIGINT (at any
// moment of start-up too), the display gone, a window that could not open. The application hears
// that it will terminate, and a live broadcast stops as its close button stops it: the
// server hears the stop, the camera, recorder, encoders and GPU queue stop. The main loop
// runs until that work is done (bounded), so that no thread of it still runs into what the
// process tears down after main.
constexpr auto kTerminationBound = std::chrono::seconds(8);

void endApplication() {
  auto& termination = ui::Termination::shared();
  termination.terminate();
  termination.runUntilReleased(kTerminationBound);
}

// An app link from outside brings the application to the front: it arrives while inactive.
void deliverURL(KWLAppDelegate& delegate, const std::string& url) {
  auto& app = ui::Application::shared();
  app.setState(ui::ApplicationState::Inactive);
  delegate.applicationOpenURLOptions(url, foundation::Value::object());
  app.setState(ui::ApplicationState::Active);
}

bool deliverPush(const std::string& file) {
  auto bytes = foundation::readFile(file, foundation::JsonLimits{}.maxBytes);
  if (!bytes) {
    std::fprintf(stderr, "kwl: push not delivered: %s\n", bytes.error().message.c_str());
    return false;
  }
  auto payload = foundation::parseJson(*bytes);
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

constexpr const char* kUsage =
    "usage: kwl [options]\n"
    "  --bundle-id ID     the variant to run (also $KWL_BUNDLE_ID; default com.qtx.qtx): com.qtx.qtx,\n"
    "                     me.tindle.tindle, com.wennick.wennick, com.marvesk.marvesk, tv.zaruderadav\n"
    "                     (the international edition) or com.pellmoor.quoren\n"
    "  --data-root DIR    keep documents, caches and preferences in DIR\n"
    "                     (default $XDG_DATA_HOME/kwl/<bundle id>)\n"
    "  --headless         no window: render once start-up has settled, write --screenshot, exit\n"
    "  --screenshot PATH  write the window as a PNG (with a window: its first settled picture)\n"
    "  --scale N          pixels per point, from 0.5 to 4 (default 2)\n"
    "  --open-url URL     hand over an app link after start-up, as the system would (repeatable)\n"
    "  --push FILE        deliver the push payload in FILE, a JSON dictionary (repeatable)\n"
    "  --gallery          show the toolkit's gallery of controls instead of the application\n"
    "  --help             show this text and exit\n"
    "  --version          show the version and exit\n"
    "Exit status: 0 when the window was closed (or SIGTERM or SIGINT came), 1 when the display\n"
    "went away or the window could not open, 2 for a wrong command line. A live broadcast is\n"
    "ended first in each case.\n";

struct Options {
  bool headless = false;
  std::string screenshot;
  double scale = 2;
  std::string bundleId;
  std::string dataRoot;
  bool gallery = false;
  bool help = false;
  bool version = false;
  std::vector<std::string> openURLs;
  std::vector<std::string> pushFiles;
};

// A bundle identifier in reverse-DNS form: labels of letters, digits and hyphens joined by
// single full stops. It names a folder of the data root, so nothing else may pass.
bool isBundleIdentifier(const std::string& id) {
  if (id.empty() || id.size() > 155 || id.find('.') == std::string::npos) return false;
  std::size_t label = 0;
  for (char c : id) {
    if (c == '.') {
      if (label == 0) return false;
      label = 0;
    } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-') {
      ++label;
    } else {
      return false;
    }
  }
  return label > 0;
}

// Reads the command line; false (after saying why) when it is wrong.
bool parse(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "kwl: %s needs a value\n", a.c_str());
        return false;
      }
      *out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      o->help = true;
    } else if (a == "--version") {
      o->version = true;
    } else if (a == "--headless") {
      o->headless = true;
    } else if (a == "--gallery") {
      o->gallery = true;
    } else if (a == "--screenshot") {
      if (!value(&o->screenshot)) return false;
    } else if (a == "--scale") {
      if (!value(&v)) return false;
      char* end = nullptr;
      const double s = std::strtod(v.c_str(), &end);
      if (end == v.c_str() || *end || !(s >= 0.5 && s <= 4)) {
        std::fprintf(stderr, "kwl: --scale wants a number from 0.5 to 4, not \"%s\"\n", v.c_str());
        return false;
      }
      o->scale = s;
    } else if (a == "--data-root") {
      if (!value(&o->dataRoot)) return false;
    } else if (a == "--open-url") {
      if (!value(&v)) return false;
      o->openURLs.push_back(v);
    } else if (a == "--push") {
      if (!value(&v)) return false;
      o->pushFiles.push_back(v);
    } else if (a == "--bundle-id") {
      if (!value(&o->bundleId)) return false;
    } else if (a.rfind("--bundle-id=", 0) == 0) {
      o->bundleId = a.substr(12);
    } else {
      std::fprintf(stderr, "kwl: unknown option \"%s\"\n", a.c_str());
      return false;
    }
  }
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  catchEndSignals();
  foundation::limitAllocatorArenas();
  Options options;
  if (!parse(argc, argv, &options)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (options.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (options.version) {
    std::printf("kwl %s\n", KWL_VERSION);
    return 0;
  }
  // The variant: --bundle-id, else $KWL_BUNDLE_ID, else the default one.
  std::string bundleId = options.bundleId;
  const char* from = "--bundle-id";
  if (const char* env = std::getenv("KWL_BUNDLE_ID"); bundleId.empty() && env && *env) {
    bundleId = env;
    from = "$KWL_BUNDLE_ID";
  }
  if (bundleId.empty()) bundleId = "com.qtx.qtx";
  if (!isBundleIdentifier(bundleId)) {
    std::fprintf(stderr,
                 "kwl: %s \"%s\" is not a bundle identifier (letters, digits and hyphens in labels joined by "
                 "full stops, such as com.qtx.qtx)\n",
                 from, bundleId.c_str());
    return 2;
  }
  foundation::RunLoop::main();
  auto& root = foundation::DataRoot::shared();
  if (!options.dataRoot.empty()) root.setRoot(options.dataRoot);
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

  // A signal that came during a step of start-up ends the program after that step.
  auto endEarly = [] {
    std::fprintf(stderr, "kwl: asked to end during start-up; ending\n");
    endApplication();
    return 0;
  };
  if (endWasRequested()) return endEarly();

  ui::Screen::main().setScale(options.scale);
  std::shared_ptr<ui::Window> window;
  std::shared_ptr<KWLAppDelegate> delegate;
  // The outside-service stand-ins serve the gallery's screens too (the wallet buys through
  // the store of the configured server).
  installLocalServices(KWLConfigurationFile::shared());
  if (options.gallery) {
    window = std::make_shared<ui::Window>();
    window->setRootViewController(makeGalleryController());
    window->makeKeyAndVisible();
  } else {
    delegate = std::make_shared<KWLAppDelegate>();
    KWLAppDelegate::setSharedAppDelegate(delegate);
    delegate->applicationDidFinishLaunchingWithOptions(foundation::Value::object());
    window = delegate->window();
    settleStartUp(*delegate);
    if (endWasRequested()) return endEarly();
    for (const auto& url : options.openURLs) deliverURL(*delegate, url);
    for (const auto& file : options.pushFiles) {
      if (!deliverPush(file)) return 1;
    }
    if (!options.openURLs.empty() || !options.pushFiles.empty()) settleStartUp(*delegate);
    if (endWasRequested()) return endEarly();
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
  host.setEndRequestCheck(endWasRequested);
  // The display's end is the program's end, with status 1 (as Xlib's own handler has it).
  host.setDisplayLostHandler([] {
    std::fprintf(stderr, "kwl: the display went away; ending\n");
    endApplication();
    std::fflush(nullptr);
    std::exit(1);
  });
  if (auto s = host.open("kwl"); !s) {
    std::fprintf(stderr, "kwl: no window (%s); use --headless --screenshot PATH without a display\n",
                 s.error().message.c_str());
    endApplication();
    return 1;
  }
  const int status = host.run(options.screenshot);
  endApplication();
  return status;
}
