// Whole-process benchmark of the kwl-server program's HTTP-FLV relay, and of its API while
// viewers watch.
//
// Three processes: this one directs, measures and plays the viewers (plain sockets on
// /live/<id>.flv, all read by one thread); kwl-server itself (this build's binary, on free
// ports, with its nginx as its child); a "publish" child that sends the synthetic camera and
// microphone at 1280x720, 30 fps, 1.5 Mbit/s through the project's encoders and publisher
// to the server's nginx, in real time (a key frame at least every 2 s). A user signs in and
// goes live through the signed API, as the app does.
//
// 1. Time to the first decodable picture for a viewer joining mid-stream (at a random
//    point of the group of pictures), from the start of opening until a picture comes out
//    of the decoder, both through the relay (GET /live/<id>.flv) and straight from nginx's
//    RTMP application, at the same moment: in this process with libavformat and libavcodec
//    (the same code for both), and as whole ffmpeg runs ("ffmpeg -i URL -frames:v 1").
// 2. kwl-server's CPU (user + system of all its threads, from /proc) and resident memory
//    with 0, 1, 50, 500 and 1,000 viewers reading the relay over loopback, each window a
//    few seconds long, and the CPU each added viewer costs (goal: at most 0.1 % of a core
//    per viewer, 1,000 viewers per core).
// 3. The latency of a signed readMe (a new connection each, as the app's client makes)
//    with 130, 250 and 1,000 viewers watching, then with 200 idle connections more (goal:
//    within 100 ms).
// 4. A crowd of viewers that never read (1,000, 2,500 and 4,900, from one address and from
//    as many addresses, so that the per-address cap is measured and so is the relay
//    without it) beside a victim from another address: the ms to the victim's first
//    stream bytes and its longest wait between reads (goal: first bytes within 100 ms);
//    then how soon 1,000 such viewers are all let go.
// Prints the core count and load average beside the figures; median and range over the
// rounds.
//
// Usage: flv_relay_bench [rounds] [--server PATH] [--viewers-only | --crowd-only]
//          rounds: default 5, at least 3; PATH: another kwl-server binary to measure (an
//          earlier build, say) instead of this build's; --viewers-only: part 2 alone;
//          --crowd-only: part 4 alone
//        flv_relay_bench publish URL  (child)
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/BenchReport.h"
#include "platform/foundation/RunLoop.h"
#include "server/core/RequestSignature.h"
#include "server/http/OpenFileLimit.h"
#include "tests/server/live/ProjectPublisher.h"
#include "tests/server/live/ViewerSwarm.h"

#ifndef KWL_SERVER_BINARY
#define KWL_SERVER_BINARY "kwl-server"
#endif

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;
constexpr int kWidth = 1280, kHeight = 720, kFps = 30, kBitRate = 1500000;
constexpr const char* kSmsCode = "246810";
constexpr const char* kAppIdentifier = "ios:com.qtx.qtx";
constexpr const char* kSigningKey = "ios:00000000000000000000000000000001";
constexpr std::size_t kIdleConnections = 200;

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// Returns when the parent closes our standard input (or ends).
void waitForParent() {
  char c;
  while (read(STDIN_FILENO, &c, 1) > 0) {
  }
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

Child spawn(const std::vector<std::string>& args, const std::string& errorPath = "") {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return {};
  std::vector<std::string> all = args;
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    if (!errorPath.empty()) {
      if (FILE* err = std::fopen(errorPath.c_str(), "a")) dup2(fileno(err), STDERR_FILENO);
    }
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

// Closes its input (the publisher ends on that), or sends SIGTERM (kwl-server); waits.
void endChild(Child& child, int signal = 0) {
  if (child.pid <= 0) return;
  if (signal) kill(child.pid, signal);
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

// ---- kwl-server as seen from /proc ----
// CPU seconds (user + system) of every thread of `pid`: the scheduler's nanosecond count
// per thread, or the process's clock ticks when that is not there.
double processCpuSeconds(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  double total = 0;
  bool any = false;
  if (DIR* dir = opendir(tasks.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      std::ifstream in(tasks + "/" + entry->d_name + "/schedstat");
      double ns = 0;
      if (in >> ns) {
        total += ns / 1e9;
        any = true;
      }
    }
    closedir(dir);
  }
  if (any) return total;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string skip;
  for (int i = 3; i < 14; ++i) fields >> skip;
  double user = 0, system = 0;
  fields >> user >> system;
  return (user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// ---- the signed API ----
class Api {
 public:
  explicit Api(std::string origin) : origin_(std::move(origin)) {}

  // POST /api/v4/<operation>, signed; the status (0 without an answer) and the JSON reply.
  std::pair<int, json> post(const std::string& operation, json body) const {
    const std::string path = "/api/v4/" + operation;
    const std::string text = body.dump();
    const std::string timestamp = std::to_string(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
    httplib::Headers headers = {
        {kwlserver::kAppIdentifierHeader, kAppIdentifier},
        {kwlserver::kTimestampHeader, timestamp},
        {kwlserver::kSignatureHeader,
         kwlserver::RequestSignature::signature(kSigningKey, path, kwlserver::RequestSignature::signedBodyText(text),
                                                timestamp)},
    };
    httplib::Client client(origin_);
    client.set_connection_timeout(15, 0);
    client.set_read_timeout(15, 0);
    const auto res = client.Post(path.c_str(), headers, text, "application/json");
    if (!res) return {0, json()};
    return {res->status, json::parse(res->body, nullptr, false)};
  }

 private:
  std::string origin_;
};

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

// Whether a GET of `path` gives the stream's first bytes.
bool relayGivesBytes(const std::string& origin, const std::string& path) {
  httplib::Client client(origin);
  client.set_read_timeout(2, 0);
  std::size_t got = 0;
  client.Get(path.c_str(), [&](const char*, std::size_t n) {
    got += n;
    return got < 20000;
  });
  return got >= 20000;
}

void firstPictures(int rounds, const std::string& relayUrl, const std::string& nginxUrl) {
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
  }
  std::printf(
      "\n1. first decodable picture for a viewer joining mid-stream, ms (goal: within 300 ms through the relay)\n");
  std::printf("  relay, libavformat+libavcodec in process: %s\n",
              bench::describe(bench::spreadOf(relayMs), "%.1f").c_str());
  std::printf("  nginx RTMP straight, same code:           %s\n",
              bench::describe(bench::spreadOf(nginxMs), "%.1f").c_str());
  std::printf("  relay, ffmpeg -frames:v 1 (whole run):    %s\n",
              bench::describe(bench::spreadOf(relayFfmpegMs), "%.1f").c_str());
  std::printf("  nginx RTMP straight, ffmpeg (whole run):  %s\n",
              bench::describe(bench::spreadOf(nginxFfmpegMs), "%.1f").c_str());
  if (failures) std::printf("  (%d attempts without a picture)\n", failures);
  std::fflush(stdout);
}

// The slowest viewer's rate over a window, in kbit/s, from byte counts before and after.
double slowestKbps(const std::vector<long>& before, const std::vector<long>& after, double seconds) {
  double slowest = -1;
  for (std::size_t i = 0; i < std::min(before.size(), after.size()); ++i) {
    const double kbps = static_cast<double>(after[i] - before[i]) * 8 / 1000 / seconds;
    slowest = slowest < 0 ? kbps : std::min(slowest, kbps);
  }
  return slowest;
}

void cpuAndMemory(int rounds, pid_t server, int port, const std::string& path) {
  constexpr auto kWindow = std::chrono::seconds(4);
  std::printf(
      "\n2. kwl-server's CPU (%% of one core, all its threads) over %lld s windows and its resident memory;\n"
      "   goal: at most 0.1 %% of a core per added viewer at 1.5 Mbit/s\n",
      static_cast<long long>(kWindow.count()));
  kwltest::ViewerSwarm swarm(port, path);
  double baseline = 0;
  for (std::size_t viewers : {0u, 1u, 50u, 500u, 1000u}) {
    swarm.add(viewers - swarm.size(), true);
    std::this_thread::sleep_for(std::chrono::seconds(3));  // past each viewer's start burst
    std::vector<double> cpu, perViewer, slowest;
    for (int round = 0; round < rounds; ++round) {
      const auto before = swarm.bytes();
      const double c0 = processCpuSeconds(server);
      const auto t0 = Clock::now();
      std::this_thread::sleep_for(kWindow);
      const double c1 = processCpuSeconds(server);
      const double seconds = msSince(t0) / 1000;
      const double percent = 100 * (c1 - c0) / seconds;
      cpu.push_back(percent);
      if (viewers > 0) {
        perViewer.push_back((percent - baseline) / static_cast<double>(viewers));
        slowest.push_back(slowestKbps(before, swarm.bytes(), seconds));
      }
    }
    if (viewers == 0) baseline = bench::spreadOf(cpu).median;
    std::printf("  %4zu viewers (%zu closed by the server): CPU %s %%; RSS %ld KiB", viewers, swarm.closedByServer(),
                bench::describe(bench::spreadOf(cpu), "%.2f").c_str(), bench::residentKiB(server));
    if (viewers > 0) {
      std::printf("\n        per added viewer %s %% of a core; slowest viewer %s kbit/s",
                  bench::describe(bench::spreadOf(perViewer), "%.4f").c_str(),
                  bench::describe(bench::spreadOf(slowest), "%.0f").c_str());
    }
    std::printf("\n");
    std::fflush(stdout);
  }
}

// Signed readMe calls one after another, a new connection each; their latencies in ms and
// how many got no answer (after three of those it stops: each waits 15 s).
std::pair<std::vector<double>, int> readMeLatencies(const Api& api, const std::string& sessionKey, int calls) {
  std::vector<double> ms;
  int unanswered = 0;
  for (int i = 0; i < calls && unanswered < 3; ++i) {
    const auto t0 = Clock::now();
    const auto [status, body] = api.post("readMe", {{"session_key", sessionKey}});
    if (status == 200) {
      ms.push_back(msSince(t0));
    } else {
      ++unanswered;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return {ms, unanswered};
}

void apiLatency(int rounds, const Api& api, const std::string& sessionKey, int port, const std::string& path) {
  const int calls = std::max(20, rounds * 4);
  std::printf("\n3. signed readMe latency, ms, a new connection each (%d calls); goal: within 100 ms\n", calls);
  const auto print = [&](const char* label, const std::pair<std::vector<double>, int>& result) {
    const auto& [ms, unanswered] = result;
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    const double p90 = sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, sorted.size() * 9 / 10)];
    if (ms.empty()) {
      std::printf("  %-34s no answer", label);
    } else {
      std::printf("  %-34s %s, 90th percentile %.1f", label, bench::describe(bench::spreadOf(ms), "%.1f").c_str(), p90);
    }
    if (unanswered) std::printf("; %d without an answer within 15 s (or not 200)", unanswered);
    std::printf("\n");
    std::fflush(stdout);
  };
  print("no viewer:", readMeLatencies(api, sessionKey, calls));
  kwltest::ViewerSwarm swarm(port, path);
  for (std::size_t viewers : {130u, 250u, 1000u}) {
    swarm.add(viewers - swarm.size(), true);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const std::string label = std::to_string(viewers) + " viewers:";
    print(label.c_str(), readMeLatencies(api, sessionKey, calls));
    // The front closes a connection that sends no request within its time-out: open them now.
    kwltest::ViewerSwarm idle(port, path);
    idle.addIdle(kIdleConnections);
    const std::string idleLabel = std::to_string(viewers) + " viewers + " + std::to_string(kIdleConnections) + " idle:";
    print(idleLabel.c_str(), readMeLatencies(api, sessionKey, calls));
  }
  std::printf("  (%zu viewers closed by the server)\n", swarm.closedByServer());
}

// One viewer from 127.0.0.2 watching for `watch`: when its answer's first byte and the
// stream's first bytes ("FLV") came, and the longest wait between two reads after that.
struct VictimFigures {
  double firstByteMs = -1, firstFlvMs = -1, longestGapMs = 0;
  long bytes = 0;
};

VictimFigures watchAsVictim(int port, const std::string& path, std::chrono::milliseconds watch) {
  VictimFigures f;
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return f;
  sockaddr_in from{}, to{};
  from.sin_family = to.sin_family = AF_INET;
  from.sin_addr.s_addr = htonl(0x7F000002);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  const auto t0 = Clock::now();
  if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 ||
      send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
    close(fd);
    return f;
  }
  std::vector<char> buffer(256 * 1024);
  std::string start;  // the first bytes, until the stream's signature shows
  auto last = Clock::now();
  while (Clock::now() - t0 < watch) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    const ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
    if (n <= 0) break;
    const auto now = Clock::now();
    f.bytes += n;
    if (f.firstByteMs < 0) f.firstByteMs = msSince(t0);
    if (f.firstFlvMs < 0) {
      start.append(buffer.data(), static_cast<std::size_t>(std::min<ssize_t>(n, 4096)));
      if (start.find("FLV\x01") != std::string::npos) {
        f.firstFlvMs = msSince(t0);
        last = now;
      }
    } else {
      f.longestGapMs = std::max(f.longestGapMs, std::chrono::duration<double, std::milli>(now - last).count());
      last = now;
    }
  }
  if (f.firstFlvMs >= 0) f.longestGapMs = std::max(f.longestGapMs, msSince(last));
  close(fd);
  return f;
}

void silentCrowd(int rounds, int port, const std::string& path) {
  constexpr auto kWatch = std::chrono::seconds(2);
  constexpr auto kAfter = std::chrono::seconds(20);
  std::printf(
      "\n4. a crowd of silent viewers of the broadcast (they send their GET and never read; 4 KiB receive\n"
      "   buffers), opened as fast as one client can, beside victims from 127.0.0.2 who come one after\n"
      "   another (each watching %lld s) from the crowd's first viewer until %lld s after its last: ms to a\n"
      "   victim's first stream bytes (median, worst) and the longest wait between its reads after them;\n"
      "   goal: first bytes within 100 ms beside 4,900 from one address\n",
      static_cast<long long>(kWatch.count()), static_cast<long long>(kAfter.count()));
  for (const bool own : {false, true}) {
    for (const std::size_t crowd : {0u, 1000u, 2500u, 4900u}) {
      if (own && crowd == 0) continue;
      std::vector<double> first, gap;
      int without = 0;
      for (int round = 0; round < std::max(1, rounds / 3); ++round) {
        kwltest::ViewerSwarm swarm(port, path);
        std::atomic<bool> done{false};
        std::thread victims([&] {
          while (!done.load()) {
            const VictimFigures v = watchAsVictim(port, path, kWatch);
            if (v.firstFlvMs < 0) {
              ++without;
              continue;
            }
            first.push_back(v.firstFlvMs);
            gap.push_back(v.longestGapMs);
          }
        });
        const auto t0 = Clock::now();
        swarm.addSilent(crowd, own);
        const double opening = msSince(t0) / 1000;
        std::this_thread::sleep_for(kAfter);
        const auto answers = swarm.silentAnswers();
        done.store(true);
        victims.join();
        std::printf("  %4zu silent from %-17s (opened in %.1f s; 200: %zu, refused: %zu, closed: %zu)\n", crowd,
                    own ? "as many addresses" : "one address", opening, answers.ok, answers.refused, answers.closed);
      }
      const auto worst = [](const std::vector<double>& v) {
        return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
      };
      std::printf("        %zu victims: first bytes %s ms, worst %.1f ms; longest gap %s ms, worst %.1f ms",
                  first.size(), bench::describe(bench::spreadOf(first), "%.1f").c_str(), worst(first),
                  bench::describe(bench::spreadOf(gap), "%.1f").c_str(), worst(gap));
      if (without) std::printf("; %d victims without a stream", without);
      std::printf("\n");
      std::fflush(stdout);
    }
  }
  // How soon viewers that take nothing are let go.
  kwltest::ViewerSwarm swarm(port, path);
  const std::size_t crowd = swarm.addSilent(1000, true);
  const auto t0 = Clock::now();
  double allGone = -1;
  while (msSince(t0) < 120000) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    const auto answers = swarm.silentAnswers();
    if (answers.closed + answers.refused >= crowd) {
      allGone = msSince(t0) / 1000;
      break;
    }
  }
  if (allGone < 0) {
    std::printf("  %zu silent viewers from as many addresses: not all let go within 120 s\n", crowd);
  } else {
    std::printf("  %zu silent viewers from as many addresses: all let go within %.1f s\n", crowd, allGone);
  }
  std::fflush(stdout);
}

int orchestrate(int rounds, const std::string& binary, bool viewersOnly, bool crowdOnly) {
  std::printf(
      "flv_relay_bench: kwl-server (%s), %dx%d at %d fps, %d bit/s, the project's publisher through its nginx\n",
      binary.c_str(), kWidth, kHeight, kFps, kBitRate);
  std::printf("%s (start)\n", bench::machineLine().c_str());
  const std::size_t files = kwlserver::raiseOpenFileLimit(16384);
  std::printf("open-file limit: %zu\n", files);
  std::fflush(stdout);
  const std::string dir =
      std::filesystem::temp_directory_path().string() + "/kwl-flv-relay-bench-" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/config.json") << R"({"sms_code": ")" << kSmsCode << R"("})";
  Child server =
      spawn({binary, "--port", "0", "--test-port", "0", "--data", dir + "/data", "--config", dir + "/config.json",
             "--payment-sandbox"},
            dir + "/server.stderr");
  std::smatch match;
  const std::string line = readLine(server.fromChild, std::chrono::seconds(30));
  if (!std::regex_search(line, match, std::regex("listening on (http://[0-9.]+:([0-9]+)) "))) {
    std::fprintf(stderr, "kwl-server did not start (see %s/server.stderr)\n", dir.c_str());
    endChild(server, SIGTERM);
    return 1;
  }
  const std::string origin = match[1].str();
  const int port = std::stoi(match[2].str());
  const Api api(origin);

  const json phone = {{"calling_code", "86"}, {"line_number", "13900000001"}};
  api.post("sendVerificationCode", phone);
  json login = phone;
  login["code"] = kSmsCode;
  const auto [loginStatus, loginReply] = api.post("login", login);
  const std::string sessionKey = loginStatus == 200 ? loginReply["data"]["session_key"].get<std::string>() : "";
  const auto [createdStatus, created] = api.post("createBroadcast", {{"session_key", sessionKey}});
  if (createdStatus != 200) {
    std::fprintf(stderr, "could not sign in and create a broadcast (%d, %d)\n", loginStatus, createdStatus);
    endChild(server, SIGTERM);
    return 1;
  }
  const auto id = created["data"]["broadcast"]["id"].get<std::int64_t>();
  api.post("startBroadcast", {{"session_key", sessionKey}, {"broadcast_id", id}});
  const std::string pushUrl = created["data"]["push_url"].get<std::string>();
  const std::string relayUrl = created["data"]["broadcast"]["flv_play_url"].get<std::string>();
  const std::string path = relayUrl.substr(origin.size());
  const std::string nginxUrl = pushUrl.substr(0, pushUrl.find('?'));

  Child publisher = spawn({"/proc/self/exe", "publish", pushUrl});
  const auto live0 = Clock::now();
  while (!relayGivesBytes(origin, path) && msSince(live0) < 30000) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  if (!relayGivesBytes(origin, path)) {
    std::fprintf(stderr, "the broadcast never reached the relay\n");
    endChild(publisher);
    endChild(server, SIGTERM);
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::seconds(3));

  if (!crowdOnly) {
    if (!viewersOnly) firstPictures(rounds, relayUrl, nginxUrl);
    cpuAndMemory(rounds, server.pid, port, path);
    if (!viewersOnly) apiLatency(rounds, api, sessionKey, port, path);
  }
  if (!viewersOnly) silentCrowd(rounds, port, path);

  std::printf("\n%s (end)\n", bench::machineLine().c_str());
  endChild(publisher);
  endChild(server, SIGTERM);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  if (argc == 3 && std::string(argv[1]) == "publish") return publish(argv[2]);
  int rounds = 5;
  std::string binary = KWL_SERVER_BINARY;
  bool viewersOnly = false, crowdOnly = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--viewers-only") {
      viewersOnly = true;
    } else if (a == "--crowd-only") {
      crowdOnly = true;
    } else if (a == "--server" && i + 1 < argc) {
      binary = argv[++i];
    } else {
      rounds = std::max(3, std::atoi(a.c_str()));
    }
  }
  return orchestrate(rounds, binary, viewersOnly, crowdOnly);
}
