// Whole-process benchmark of the live service's HTTP-FLV relay.
//
// Three processes: this one directs and measures; a "serve" child runs the live service
// (nginx as its child, the relay, an HTTP server on 127.0.0.1); a "publish" child sends
// the synthetic camera and microphone at 1280x720, 30 fps through the project's encoders
// and publisher to the service's nginx, in real time (a key frame at least every 2 s).
//
// 1. Time to the first decodable picture for a viewer joining mid-stream (at a random
//    point of the group of pictures), measured from the start of opening until a picture
//    comes out of the decoder, both through the relay (GET /live/<id>.flv) and straight
//    from nginx's RTMP application, at the same moment: in this process with libavformat
//    and libavcodec (the same code for both), and as whole ffmpeg runs
//    ("ffmpeg -i URL -frames:v 1 -f null -").
// 2. The serving process's CPU (user + system, from its own getrusage) with 0, 1, 10 and
//    50 viewers reading the relay over loopback, each window a few seconds long, and the
//    CPU each added viewer costs.
// Prints the core count and load average beside the figures; median and range over the
// rounds.
//
// Usage: flv_relay_bench [rounds]     (default 7, at least 5)
//        flv_relay_bench serve DIR    (child)
//        flv_relay_bench publish URL  (child)
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "server/live/LiveService.h"
#include "tests/server/live/ProjectPublisher.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kBroadcast = "bench";
constexpr const char* kCredential = "bench-key";
constexpr int kWidth = 1280, kHeight = 720, kFps = 30, kBitRate = 1500000;

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

double cpuSeconds() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
         static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// Returns when the parent closes our standard input (or ends).
void waitForParent() {
  char c;
  while (read(STDIN_FILENO, &c, 1) > 0) {
  }
}

// ---- the serving child ----
int serve(const std::string& dir) {
  httplib::Server http;
  const int port = http.bind_to_any_port("127.0.0.1");
  LiveServiceOptions options;
  options.dataDir = dir;
  options.publicHttpOrigin = "http://127.0.0.1:" + std::to_string(port);
  options.log = [](const std::string& line) { std::fprintf(stderr, "  [live] %s\n", line.c_str()); };
  LiveService live(
      options, [](const std::string&, const std::string& key) { return key == kCredential; }, {});
  live.mount(http);
  http.Get("/bench/cpu", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::to_string(cpuSeconds()), "text/plain");
  });
  http.Get("/bench/stats", [&live](const httplib::Request&, httplib::Response& res) {
    const auto s = live.broadcastStats(kBroadcast);
    std::ifstream status("/proc/self/status");
    std::string line, rss = "0";
    while (std::getline(status, line)) {
      if (line.rfind("VmRSS:", 0) == 0) rss = std::to_string(std::atol(line.c_str() + 6));
    }
    res.set_content(std::to_string(s.tagsRelayed) + " " + std::to_string(s.viewers) + " " +
                        std::to_string(s.viewersDropped) + " " + std::to_string(s.bufferedBytes) + " " + rss,
                    "text/plain");
  });
  std::thread listener([&] { http.listen_after_bind(); });
  std::string error;
  if (!live.start(&error)) {
    std::fprintf(stderr, "live service did not start: %s\n", error.c_str());
    http.stop();
    listener.join();
    return 1;
  }
  std::printf("%d %s\n", port, live.pushUrl(kBroadcast, kCredential).c_str());
  std::fflush(stdout);
  waitForParent();
  live.stop();
  http.stop();
  listener.join();
  return 0;
}

// ---- the publishing child ----
int publish(const std::string& url) {
  foundation::RunLoop::main();
  kwltest::ProjectPublisher publisher;
  if (!publisher.start(url, kWidth, kHeight, kFps, kBitRate)) std::fprintf(stderr, "first connection failed\n");
  waitForParent();
  publisher.stop();
  std::fprintf(stderr, "  [publish] %d pictures, %d audio frames sent\n", publisher.videoFramesSent(),
               publisher.audioFramesSent());
  return 0;
}

// ---- children ----
struct Child {
  pid_t pid = -1;
  int toChild = -1;    // its standard input
  int fromChild = -1;  // its standard output
};

Child spawnSelf(const std::vector<std::string>& args) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return {};
  std::vector<std::string> all{"/proc/self/exe"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    close(in[0]);
    close(in[1]);
    close(out[0]);
    close(out[1]);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  return Child{pid, in[1], out[0]};
}

std::string readLine(int fd, std::chrono::seconds timeout) {
  std::string line;
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    char c;
    if (read(fd, &c, 1) != 1) break;
    if (c == '\n') return line;
    line.push_back(c);
  }
  return line;
}

void endChild(Child& child) {
  if (child.pid <= 0) return;
  close(child.toChild);
  close(child.fromChild);
  const auto deadline = Clock::now() + std::chrono::seconds(15);
  int status = 0;
  while (waitpid(child.pid, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      kill(child.pid, SIGKILL);
      waitpid(child.pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  child.pid = -1;
}

// ---- time to the first decodable picture ----
struct FirstPicture {
  double ms = -1;  // -1: none
  std::string error;
};

int interruptAfter(void* deadline) { return Clock::now() > *static_cast<Clock::time_point*>(deadline) ? 1 : 0; }

// Opens `url`, skips video until a key frame, decodes; the time until a picture comes out.
FirstPicture firstPictureInProcess(const std::string& url) {
  FirstPicture result;
  Clock::time_point deadline = Clock::now() + std::chrono::seconds(15);
  const auto t0 = Clock::now();
  AVFormatContext* format = avformat_alloc_context();
  format->interrupt_callback = AVIOInterruptCB{&interruptAfter, &deadline};
  AVDictionary* options = nullptr;
  if (url.rfind("rtmp:", 0) == 0) av_dict_set(&options, "rtmp_live", "live", 0);
  int rc = avformat_open_input(&format, url.c_str(), nullptr, &options);
  av_dict_free(&options);
  if (rc < 0) {
    result.error = "open failed";
    return result;
  }
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  AVCodecContext* decoder = nullptr;
  bool keySeen = false;
  while (result.ms < 0 && av_read_frame(format, packet) >= 0) {
    const AVStream* stream = format->streams[packet->stream_index];
    if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && (keySeen || (packet->flags & AV_PKT_FLAG_KEY))) {
      keySeen = true;
      if (!decoder) {
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
        decoder = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(decoder, stream->codecpar);
        decoder->thread_count = 1;
        decoder->flags |= AV_CODEC_FLAG_LOW_DELAY;
        avcodec_open2(decoder, codec, nullptr);
      }
      if (avcodec_send_packet(decoder, packet) >= 0 && avcodec_receive_frame(decoder, frame) == 0) {
        result.ms = msSince(t0);
      }
    }
    av_packet_unref(packet);
  }
  if (result.ms < 0) result.error = "no picture";
  avcodec_free_context(&decoder);
  av_frame_free(&frame);
  av_packet_free(&packet);
  avformat_close_input(&format);
  return result;
}

FirstPicture firstPictureWithFfmpeg(const std::string& url) {
  FirstPicture result;
  const std::string command = "timeout 20 ffmpeg -nostdin -v error -i '" + url + "' -frames:v 1 -f null - 2>&1";
  const auto t0 = Clock::now();
  FILE* p = popen(command.c_str(), "r");
  if (!p) return result;
  char buf[512];
  std::string out;
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  const int status = pclose(p);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    result.ms = msSince(t0);
  } else {
    result.error = out.empty() ? "ffmpeg failed" : out;
  }
  return result;
}

// ---- viewers reading the relay over loopback ----
class Viewers {
 public:
  Viewers(int port, int count) {
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    const std::string request = std::string("GET /live/") + kBroadcast + ".flv HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    for (int i = 0; i < count; ++i) {
      const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(static_cast<std::uint16_t>(port));
      if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
          send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
        close(fd);
        continue;
      }
      epoll_event e{};
      e.events = EPOLLIN;
      e.data.u32 = static_cast<std::uint32_t>(fds_.size());
      epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &e);
      fds_.push_back(fd);
    }
    bytes_ = std::vector<std::atomic<long>>(fds_.size());
    thread_ = std::thread([this] { run(); });
  }
  ~Viewers() {
    stop_ = true;
    thread_.join();
    for (int fd : fds_) close(fd);
    close(epoll_);
  }
  std::size_t connected() const { return fds_.size(); }
  std::vector<long> bytes() const {
    std::vector<long> b;
    for (const auto& x : bytes_) b.push_back(x.load());
    return b;
  }
  int closedByServer() const { return closed_.load(); }

 private:
  void run() {
    std::vector<char> buffer(256 * 1024);
    epoll_event events[64];
    while (!stop_) {
      const int n = epoll_wait(epoll_, events, 64, 100);
      for (int i = 0; i < n; ++i) {
        const auto index = events[i].data.u32;
        const ssize_t got = recv(fds_[index], buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (got > 0) {
          bytes_[index] += got;
        } else if (got == 0) {
          epoll_ctl(epoll_, EPOLL_CTL_DEL, fds_[index], nullptr);
          ++closed_;
        }
      }
    }
  }
  int epoll_ = -1;
  std::vector<int> fds_;
  std::vector<std::atomic<long>> bytes_;
  std::atomic<int> closed_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// ---- figures ----
struct Summary {
  double median = 0, min = 0, max = 0;
  int count = 0;
};

Summary summarize(std::vector<double> v) {
  Summary s;
  s.count = static_cast<int>(v.size());
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  s.min = v.front();
  s.max = v.back();
  s.median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  return s;
}

std::string describe(const Summary& s, const char* unit, int precision = 1) {
  char text[160];
  std::snprintf(text, sizeof text, "median %.*f %s, range %.*f .. %.*f (n=%d)", precision, s.median, unit, precision,
                s.min, precision, s.max, s.count);
  return text;
}

std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

double serverCpu(httplib::Client& client) {
  const auto res = client.Get("/bench/cpu");
  return res && res->status == 200 ? std::atof(res->body.c_str()) : -1;
}

std::vector<long> serverStats(httplib::Client& client) {
  std::vector<long> v;
  if (const auto res = client.Get("/bench/stats"); res && res->status == 200) {
    std::istringstream in(res->body);
    for (long x; in >> x;) v.push_back(x);
  }
  v.resize(5, 0);
  return v;  // tags, viewers, dropped, buffered bytes, RSS KiB
}

int orchestrate(int rounds) {
  std::printf("flv_relay_bench: %dx%d at %d fps, %d bit/s, the project's publisher through the service's nginx\n",
              kWidth, kHeight, kFps, kBitRate);
  std::printf("machine: %u cores, load average %s (start)\n", std::thread::hardware_concurrency(),
              loadAverage().c_str());
  std::fflush(stdout);
  const std::string dir = std::filesystem::temp_directory_path().string() + "/kwl-flv-relay-bench-" +
                          std::to_string(getpid());
  std::filesystem::create_directories(dir);
  Child server = spawnSelf({"serve", dir});
  std::istringstream ready(readLine(server.fromChild, std::chrono::seconds(20)));
  int httpPort = 0;
  std::string pushUrl;
  ready >> httpPort >> pushUrl;
  if (httpPort <= 0) {
    std::fprintf(stderr, "the serving process did not start\n");
    endChild(server);
    return 1;
  }
  const std::string relayUrl = "http://127.0.0.1:" + std::to_string(httpPort) + "/live/" + kBroadcast + ".flv";
  const std::string nginxUrl = pushUrl.substr(0, pushUrl.find('?'));
  Child publisher = spawnSelf({"publish", pushUrl});
  httplib::Client client("127.0.0.1", httpPort);
  const auto live0 = Clock::now();
  while (serverStats(client)[0] == 0 && msSince(live0) < 20000) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (serverStats(client)[0] == 0) {
    std::fprintf(stderr, "the broadcast never reached the relay\n");
    endChild(publisher);
    endChild(server);
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::seconds(3));

  // 1. First decodable picture, joining at a random point of the 2 s group of pictures.
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> joinDelayMs(0, 2000);
  std::vector<double> relayMs, nginxMs, relayFfmpegMs, nginxFfmpegMs;
  int failures = 0;
  for (int round = 0; round < rounds; ++round) {
    std::this_thread::sleep_for(std::chrono::milliseconds(joinDelayMs(random)));
    auto viaRelay = std::async(std::launch::async, [&] { return firstPictureInProcess(relayUrl); });
    auto viaNginx = std::async(std::launch::async, [&] { return firstPictureInProcess(nginxUrl); });
    const FirstPicture r = viaRelay.get(), n = viaNginx.get();
    std::this_thread::sleep_for(std::chrono::milliseconds(joinDelayMs(random)));
    auto ffRelay = std::async(std::launch::async, [&] { return firstPictureWithFfmpeg(relayUrl); });
    auto ffNginx = std::async(std::launch::async, [&] { return firstPictureWithFfmpeg(nginxUrl); });
    const FirstPicture fr = ffRelay.get(), fn = ffNginx.get();
    for (const auto& [p, into] : {std::pair{&r, &relayMs}, std::pair{&n, &nginxMs}, std::pair{&fr, &relayFfmpegMs},
                                   std::pair{&fn, &nginxFfmpegMs}}) {
      if (p->ms >= 0) {
        into->push_back(p->ms);
      } else {
        ++failures;
        std::fprintf(stderr, "  round %d: %s\n", round, p->error.c_str());
      }
    }
    std::printf("  round %d: relay %.1f ms, nginx %.1f ms; ffmpeg: relay %.1f ms, nginx %.1f ms\n", round, r.ms, n.ms,
                fr.ms, fn.ms);
    std::fflush(stdout);
  }
  std::printf("\nfirst decodable picture for a viewer joining mid-stream (goal: within 300 ms through the relay)\n");
  std::printf("  relay, libavformat+libavcodec in process: %s\n", describe(summarize(relayMs), "ms").c_str());
  std::printf("  nginx RTMP straight, same code:           %s\n", describe(summarize(nginxMs), "ms").c_str());
  std::printf("  relay, ffmpeg -frames:v 1 (whole run):    %s\n", describe(summarize(relayFfmpegMs), "ms").c_str());
  std::printf("  nginx RTMP straight, ffmpeg (whole run):  %s\n", describe(summarize(nginxFfmpegMs), "ms").c_str());
  if (failures) std::printf("  (%d attempts without a picture)\n", failures);
  std::fflush(stdout);

  // 2. The serving process's CPU with 0, 1, 10 and 50 viewers.
  constexpr auto kWindow = std::chrono::seconds(4);
  std::printf("\nserving process CPU (%% of one core) over %lld s windows; goal: under 1 %% per added viewer\n",
              static_cast<long long>(kWindow.count()));
  std::vector<double> baseline;
  double baselineMedian = 0;
  for (int viewers : {0, 1, 10, 50}) {
    Viewers swarm(httpPort, viewers);
    std::this_thread::sleep_for(std::chrono::seconds(2));  // past each viewer's start burst
    std::vector<double> cpu, perViewer;
    long minRate = -1;
    for (int round = 0; round < rounds; ++round) {
      const auto before = swarm.bytes();
      const double c0 = serverCpu(client);
      const auto t0 = Clock::now();
      std::this_thread::sleep_for(kWindow);
      const double c1 = serverCpu(client);
      const double seconds = msSince(t0) / 1000;
      const auto after = swarm.bytes();
      const double percent = 100 * (c1 - c0) / seconds;
      cpu.push_back(percent);
      if (viewers > 0) perViewer.push_back((percent - baselineMedian) / viewers);
      for (std::size_t i = 0; i < after.size(); ++i) {
        const long rate = static_cast<long>(static_cast<double>(after[i] - before[i]) / seconds);
        minRate = minRate < 0 ? rate : std::min(minRate, rate);
      }
    }
    const auto stats = serverStats(client);
    if (viewers == 0) {
      baseline = cpu;
      baselineMedian = summarize(cpu).median;
    }
    std::printf("  %2d viewers (%zu connected, %d closed by the server, %ld dropped): %s", viewers, swarm.connected(),
                swarm.closedByServer(), stats[2], describe(summarize(cpu), "%", 2).c_str());
    if (viewers > 0) {
      std::printf("; per added viewer %s; slowest viewer %.0f kbit/s", describe(summarize(perViewer), "%", 3).c_str(),
                  static_cast<double>(minRate) * 8 / 1000);
    }
    std::printf("; server RSS %ld KiB, relay holds %ld KiB\n", stats[4], stats[3] / 1024);
    std::fflush(stdout);
  }
  std::printf("\nmachine: %u cores, load average %s (end)\n", std::thread::hardware_concurrency(), loadAverage().c_str());
  endChild(publisher);
  endChild(server);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  if (argc == 3 && std::string(argv[1]) == "serve") return serve(argv[2]);
  if (argc == 3 && std::string(argv[1]) == "publish") return publish(argv[2]);
  const int rounds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 7;
  return orchestrate(rounds);
}
