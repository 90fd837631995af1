// A screen of 24 network avatars (40 points, drawn at scale 2), for each kind of picture the
// image decoder reads, the worst case the network's bounds let through, and the hostile
// cases the bounds were made for. The pictures are made with ImageMagick (and ffmpeg for the
// GIF) in a temporary folder and served from a loopback server in the parent process; each
// case runs in a child process of its own (this program again), through the real path: the
// shared image downloader (its disk cache in a fresh data root), the decoder, the image views.
// Four different URLs of the picture (six views each), so that four decodes run side by side;
// beyond that, 24 different URLs, the views sized as they ask for the picture or just after.
// Meanwhile a timer on the main run loop fires every 2 ms and another draws the window every
// 16 ms, as the window host does: the longest gap between two 2 ms ticks, less the 2 ms, is
// the main thread's longest turn; the longest frame once every view shows its picture and
// the views' copies at the size shown have come; the child's peak resident memory (VmHWM);
// the disk cache's bytes; the outcome.
//   network_picture_bench [rounds [FILTER]]   (default 1; median and range over the rounds)
//   network_picture_bench CASE ORIGIN DATA-ROOT   (one case, in this process)
// NETWORK_PICTURE_BENCH_SHOTS=DIR writes each case's last frame there as a PNG.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/BenchReport.h"
#include "platform/foundation/DataRoot.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/net/ImageDownloader.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "tests/support/FakeApiServer.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Kind {
  const char* name;
  const char* file;
  const char* make;  // the shell command that writes the file ("%s" is its path)
  std::size_t trailer = 0;  // bytes of zeros served after the picture
  int urls = 4;             // different URLs of the picture among the 24 views
  int delayMs = 0;          // how long the server waits before it answers
  int changes = 1;          // URLs each view is given in turn, in one turn (a list scrolling by)
  bool sizedLater = false;  // the views get their size just after they ask for the picture
};

// The worst of each kind the network lets through, and the hostile cases beside them.
const std::vector<Kind>& kinds() {
  static const std::vector<Kind> all = {
      {"jpeg: 8 MP baseline (2448 x 3264)", "base8.jpg", "convert -size 612x816 plasma:fractal -resize 2448x3264! -quality 90 %s"},
      {"jpeg: 48 MP baseline, read at 3/8 (6000 x 8000)", "base48.jpg",
       "convert -size 1500x2000 plasma:fractal -resize 6000x8000! -quality 85 %s"},
      {"progressive jpeg: 40 MP 4:4:4 (7300 x 5475, refused)", "prog40.jpg",
       "convert -size 730x548 plasma:fractal -resize 7300x5475! -interlace JPEG -sampling-factor 1x1 -quality 80 %s"},
      {"progressive jpeg: 24 MP 4:2:0 (6000 x 4000)", "prog24.jpg",
       "convert -size 600x400 plasma:fractal -resize 6000x4000! -interlace JPEG -sampling-factor 2x2 -quality 80 %s"},
      {"png: 8 MP (2828 x 2828, 8-bit noise)", "big.png", "convert -size 2828x2828 xc:gray +noise Random -depth 8 %s"},
      {"png: 1 x 1 with 30 MB after it", "pad.png", "convert -size 1x1 xc:gray %s", 30u << 20},
      {"png: 1 x 1 with 60 MB after it (past the reply bound)", "pad60.png", "convert -size 1x1 xc:gray %s", 60u << 20},
      {"webp: 8 MP (2828 x 2828)", "big.webp", "convert -size 707x707 plasma:fractal -resize 2828x2828! -quality 80 %s"},
      {"gif: 250 x 250, 120 frames", "anim.gif",
       "ffmpeg -v error -y -f lavfi -i testsrc=size=250x250:rate=10 -frames:v 120 %s"},
      {"heif: 8 MP (2828 x 2828)", "big.heic", "convert -size 707x707 plasma:fractal -resize 2828x2828! -quality 55 %s"},
      {"avif: 4 MP (2000 x 2000)", "big.avif", "convert -size 500x500 plasma:fractal -resize 2000x2000! -quality 55 %s"},
      // Beyond one picture's worst: every avatar a different 8 MP picture, and large frames.
      {"jpeg: 8 MP baseline, 24 different URLs", "base8.jpg", "convert -size 612x816 plasma:fractal -resize 2448x3264! -quality 90 %s",
       0, 24},
      {"jpeg: 8 MP baseline, 24 different URLs, views sized after asking", "base8.jpg",
       "convert -size 612x816 plasma:fractal -resize 2448x3264! -quality 90 %s", 0, 24, 0, 1, true},
      {"gif: 2 frames of 1990 x 1990", "big.gif", "ffmpeg -v error -y -f lavfi -i testsrc=size=1990x1990:rate=2 -frames:v 2 %s"},
      // A hostile sender's screen: every avatar its own URL, each reply as large or as slow
      // as the bounds let it be.
      {"png: 1 x 1 with 31 MB after it, 24 different URLs", "pad31.png", "convert -size 1x1 xc:gray %s", 31u << 20, 24},
      {"png: 8 MP of noise, 24 different URLs", "big.png", "convert -size 2828x2828 xc:gray +noise Random -depth 8 %s", 0, 24},
      {"gif: 250 x 250, 120 frames, 24 different URLs", "anim.gif",
       "ffmpeg -v error -y -f lavfi -i testsrc=size=250x250:rate=10 -frames:v 120 %s", 0, 24},
      {"jpeg: 48 MP baseline, 24 different URLs", "base48.jpg",
       "convert -size 1500x2000 plasma:fractal -resize 6000x8000! -quality 85 %s", 0, 24},
      {"gif: 8 frames of 1000 x 1000, 100 a second", "fast.gif",
       "ffmpeg -v error -y -f lavfi -i testsrc=size=1000x1000:rate=100 -frames:v 8 %s"},
      {"webp: 120 frames of 250 x 250, 24 different URLs", "anim.webp",
       "ffmpeg -v error -y -f lavfi -i testsrc=size=250x250:rate=10 -frames:v 120 -c:v libwebp_anim -loop 0 %s", 0, 24},
      {"jpeg: 8 MP, 1,200 different URLs scrolling by", "base8.jpg",
       "convert -size 612x816 plasma:fractal -resize 2448x3264! -quality 90 %s", 0, 24, 0, 50},
      {"png: 1 x 1 answered after 5 s, 24 different URLs", "slow.png", "convert -size 1x1 xc:gray %s", 0, 24, 5000},
  };
  return all;
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

long peakKiB() {
  long kib = 0;
  if (FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
      if (std::sscanf(line, "VmHWM: %ld", &kib) == 1) break;
    }
    std::fclose(status);
  }
  return kib;
}

// The process's open descriptors and threads now.
std::pair<int, int> descriptorsAndThreads() {
  int fds = 0, threads = 0;
  std::error_code error;
  for (fs::directory_iterator it("/proc/self/fd", error), end; !error && it != end; it.increment(error)) ++fds;
  if (FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
      if (std::sscanf(line, "Threads: %d", &threads) == 1) break;
    }
    std::fclose(status);
  }
  return {fds, threads};
}

// The child: prints "turn_ms frame_ms peak_kib disk_bytes outcome".
int runCase(const std::string& name, const std::string& origin, const std::string& root) {
  const Kind* kind = nullptr;
  for (const auto& k : kinds()) {
    if (name == k.name) kind = &k;
  }
  if (!kind) {
    std::fprintf(stderr, "no case \"%s\"\n", name.c_str());
    return 2;
  }
  foundation::DataRoot::shared().setRoot(root);
  auto& loop = foundation::RunLoop::main();
  ui::Screen::main().setSize({375, 667});
  auto window = std::make_shared<ui::Window>();
  window->makeKeyAndVisible();
  ui::Renderer renderer(2);
  Clock::time_point lastTick = Clock::now();
  double longestGapMs = 0, longestFrameMs = 0;
  // The main thread's processor time between two ticks: what the longest turn cost it, apart
  // from the time it waited for a core.
  const auto threadCpuMs = [] {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
  };
  double lastCpuMs = threadCpuMs(), mostCpuMs = 0;
  bool settled = false;
  auto tick = foundation::Timer::scheduled(std::chrono::milliseconds(2), true, [&](foundation::Timer&) {
    const auto now = Clock::now();
    longestGapMs = std::max(longestGapMs, std::chrono::duration<double, std::milli>(now - lastTick).count());
    lastTick = now;
    const double cpu = threadCpuMs();
    mostCpuMs = std::max(mostCpuMs, cpu - lastCpuMs);
    lastCpuMs = cpu;
  });
  auto frame = foundation::Timer::scheduled(std::chrono::milliseconds(16), true, [&](foundation::Timer&) {
    const auto start = Clock::now();
    window->layoutIfNeeded();
    renderer.render(*window);
    if (settled) longestFrameMs = std::max(longestFrameMs, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  });
  int mostFds = 0, mostThreads = 0;
  auto census = foundation::Timer::scheduled(std::chrono::milliseconds(100), true, [&](foundation::Timer&) {
    const auto [fds, threads] = descriptorsAndThreads();
    mostFds = std::max(mostFds, fds);
    mostThreads = std::max(mostThreads, threads);
  });
  loop.runUntil([] { return false; }, std::chrono::milliseconds(50));
  longestGapMs = 0, mostCpuMs = 0;
  lastTick = Clock::now();
  lastCpuMs = threadCpuMs();
  std::vector<std::shared_ptr<ui::ImageView>> views;
  int answered = 0, failed = 0;
  std::string failure;
  for (int i = 0; i < 24; ++i) {
    const ui::Rect frame{8 + (i % 6) * 60.0, 80 + (i / 6) * 60.0, 40, 40};
    auto view = std::make_shared<ui::ImageView>(kind->sizedLater ? ui::Rect{} : frame);
    view->setContentMode(ui::ContentMode::ScaleAspectFill);
    window->addSubview(view);
    // A cell reused as a list scrolls: each URL replaces the one before (whose load is cancelled).
    for (int c = 0; c + 1 < kind->changes; ++c) {
      view->setImageWithURL(origin + "/" + kind->file + "?v=" + std::to_string(i % kind->urls) + "-" + std::to_string(c), nullptr,
                            [](auto) {});
    }
    view->setImageWithURL(origin + "/" + kind->file + "?v=" + std::to_string(i % kind->urls), nullptr, [&](auto result) {
      ++answered;
      if (!result.ok()) ++failed, failure = result.error().message;
    });
    if (kind->sizedLater) view->setFrame(frame);
    views.push_back(view);
  }
  const auto start = Clock::now();
  loop.runUntil([&] { return answered == 24; }, std::chrono::seconds(60));
  const double shownMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  // The copies at the size shown come within a few frames.
  loop.runUntil([] { return false; }, std::chrono::milliseconds(300));
  settled = true;
  loop.runUntil([] { return false; }, std::chrono::milliseconds(500));
  std::string outcome;
  if (answered < 24) {
    outcome = "not answered in 60 s";
  } else if (failed) {
    outcome = std::to_string(failed) + " refused: " + failure;
  } else {
    const auto& image = views.front()->image();
    const auto drawn = views.front()->drawingCopies().empty() ? image : views.front()->drawingCopies().back();
    outcome = "shown " + std::to_string(image->pixelWidth()) + "x" + std::to_string(image->pixelHeight()) + ", drawn from " +
              std::to_string(drawn->pixelWidth()) + "x" + std::to_string(drawn->pixelHeight());
  }
  char shown[160];
  std::snprintf(shown, sizeof shown, " after %.0f ms; longest turn's CPU %.1f ms; at most %d descriptors, %d threads", shownMs,
                mostCpuMs, mostFds, mostThreads);
  outcome += shown;
  // NETWORK_PICTURE_BENCH_SHOTS=DIR keeps each case's last frame, to look at.
  if (const char* shots = std::getenv("NETWORK_PICTURE_BENCH_SHOTS"); shots && *shots) {
    renderer.render(*window);
    (void)renderer.writePng(std::string(shots) + "/" + kind->file + ".png");
  }
  // What a caller on the main thread pays to read the disk copy (a cover's blurred
  // placeholder, a credential picture sent again as JPEG): decoded, then encoded.
  const std::string first = origin + "/" + kind->file + "?v=0";
  if (answered == 24 && !failed && net::ImageDownloader::shared().isOnDisk(first)) {
    net::ImageDownloader::shared().clearMemory();
    const double readStart = threadCpuMs();
    auto onDisk = net::ImageDownloader::shared().cachedOnDisk(first);
    const double readMs = threadCpuMs() - readStart;
    const double encodeStart = threadCpuMs();
    const bool encoded = onDisk && net::encodeJpeg(*onDisk, 0.8).ok();
    const double encodeMs = threadCpuMs() - encodeStart;
    char line[128];
    std::snprintf(line, sizeof line, "; disk copy read %.0f ms of CPU, as JPEG %.0f ms%s", readMs, encodeMs,
                  encoded ? "" : " (failed)");
    outcome += line;
  }
  const std::uint64_t disk = net::ImageDownloader::shared().diskSize();
  std::printf("%.1f %.1f %ld %llu %s\n", std::max(0.0, longestGapMs - 2), longestFrameMs, peakKiB(),
              static_cast<unsigned long long>(disk), outcome.c_str());
  std::fflush(stdout);
  std::_Exit(0);
}

struct Figures {
  double turnMs = 0, frameMs = 0, peakMiB = 0, diskMiB = 0;
  std::string outcome;
};

Figures runChild(const char* self, const std::string& name, const std::string& origin, const std::string& root) {
  int out[2];
  if (pipe(out) != 0) std::exit(1);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  std::vector<char*> args{const_cast<char*>(self), const_cast<char*>(name.c_str()), const_cast<char*>(origin.c_str()),
                          const_cast<char*>(root.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, self, &actions, nullptr, args.data(), environ) != 0) std::exit(1);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  Figures f;
  char outcome[1024] = {0};
  long kib = 0;
  unsigned long long disk = 0;
  if (std::sscanf(text.c_str(), "%lf %lf %ld %llu %1023[^\n]", &f.turnMs, &f.frameMs, &kib, &disk, outcome) < 4) {
    f.outcome = "the child failed: status " + std::to_string(status);
  } else {
    f.outcome = outcome;
  }
  f.peakMiB = kib / 1024.0;
  f.diskMiB = disk / 1048576.0;
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string first = argc > 1 ? argv[1] : "";
  if (!first.empty() && !std::all_of(first.begin(), first.end(), ::isdigit)) {
    return runCase(first, argc > 2 ? argv[2] : "", argc > 3 ? argv[3] : "");
  }
  const int rounds = first.empty() ? 1 : std::max(1, std::atoi(first.c_str()));
  const std::string filter = argc > 2 ? argv[2] : "";
  std::printf("%s\n", bench::machineLine().c_str());
  const fs::path dir = fs::temp_directory_path() / ("network_picture_bench." + std::to_string(::getpid()));
  fs::create_directories(dir);
  kwltest::FakeApiServer server;
  std::vector<const Kind*> chosen;
  for (const auto& kind : kinds()) {
    if (std::string(kind.name).find(filter) == std::string::npos) continue;
    const std::string path = (dir / kind.file).string();
    char command[512];
    std::snprintf(command, sizeof command, kind.make, ("'" + path + "'").c_str());
    if (std::system(command) != 0) {
      std::printf("%-55s could not be made: %s\n", kind.name, command);
      continue;
    }
    const std::string bytes = readAll(path);
    auto reply = kwltest::FakeReply::text(bytes + std::string(kind.trailer, '\0'), 200, "application/octet-stream");
    reply.delay = std::chrono::milliseconds(kind.delayMs);
    server.route(std::string("/") + kind.file, reply);
    chosen.push_back(&kind);
    std::printf("made %s: %zu bytes%s\n", kind.file, bytes.size(), kind.trailer ? " (and the zeros after it)" : "");
  }
  std::printf("%-55s %22s %22s %9s %9s  %s\n", "case (24 avatars, 4 URLs)", "longest main turn ms", "longest frame ms",
              "peak MiB", "disk MiB", "outcome");
  for (const Kind* kind : chosen) {
    std::vector<double> turns, frames, peaks, disks;
    std::string outcome;
    for (int r = 0; r < rounds; ++r) {
      const fs::path root = dir / ("root" + std::to_string(r));
      fs::remove_all(root);
      const Figures f = runChild(argv[0], kind->name, server.origin(), root.string());
      turns.push_back(f.turnMs);
      frames.push_back(f.frameMs);
      peaks.push_back(f.peakMiB);
      disks.push_back(f.diskMiB);
      outcome = f.outcome;
    }
    std::printf("%-55s %22s %22s %9.0f %9.1f  %s\n", kind->name, bench::describe(bench::spreadOf(turns), "%.1f").c_str(),
                bench::describe(bench::spreadOf(frames), "%.1f").c_str(), bench::spreadOf(peaks).max,
                bench::spreadOf(disks).max, outcome.substr(0, 240).c_str());
    std::fflush(stdout);
  }
  server.stop();
  fs::remove_all(dir);
  return 0;
}
