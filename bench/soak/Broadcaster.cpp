// A broadcaster: creates a broadcast, starts it, and publishes it: with the recorder (the
// synthetic camera and microphone, the GPU filter chain, x264 and AAC, the publisher) at
// 640x368 and an adaptive bit-rate manager, or with ffmpeg for the second room. A stop
// nobody asked for is followed by a new start with the live screen's pause (2 s growing
// 1.5 times, five tries; the count starts again once streaming). Pings the broadcast every
// 5 s. Prints:
//   live <broadcast id>      created and started on the server
//   sent                     video frames went out in the last half second
//   state <code>             the recorder's report (4 streaming, 6 stopped)
//   bitrate <bits/s>         the adaptive bit rate's new target
//   gave-up                  five starts in a row failed
//   stopped <broadcast id>   the broadcaster ended the broadcast
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

#include "bench/soak/SoakClient.h"
#include "bench/soak/SoakRoles.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/media/DeviceOrientation.h"
#include "platform/media/SyntheticMicrophone.h"
#include "platform/media/gl/GPUInput.h"
#include "streaming/Recorder.h"
#include "streaming/StreamingCallbackListener.h"
#include "streaming/publisher/RTAdaptiveBitrateManager.h"

extern char** environ;

namespace soak {

namespace {

constexpr std::int64_t kBitRate = 716800;  // the live screen's Wi-Fi rate
constexpr int kMaxStarts = 5;

class NoPreview : public media::GPUInput {
 public:
  void newFrameReadyAtTime(std::int64_t, int) override {}
  void setInputFramebuffer(std::shared_ptr<media::GPUFramebuffer>, int) override {}
  void setInputSize(media::GPUSize, int) override {}
  void setInputRotation(media::GPURotationMode, int) override {}
};

class Listener : public StreamingCallbackListener {
 public:
  void streamingStateChanged(std::int32_t code, const std::string&) override {
    std::lock_guard lock(mutex);
    codes.push_back({code, monotonicMs()});
  }
  void streamingErrorWithMessage(std::int32_t code, const std::string& message) override {
    std::fprintf(stderr, "recorder error %d %s\n", code, message.c_str());
  }
  void goproStateChanged(std::int32_t) override {}
  bool pending() {
    std::lock_guard lock(mutex);
    return !codes.empty();
  }
  // Each report with the time it came (a server call on the loop may hold it up a while).
  std::vector<std::pair<int, std::int64_t>> take() {
    std::lock_guard lock(mutex);
    std::vector<std::pair<int, std::int64_t>> out;
    out.swap(codes);
    return out;
  }
  std::mutex mutex;
  std::vector<std::pair<int, std::int64_t>> codes;
};

pid_t spawnFfmpeg(const std::string& push) {
  std::vector<std::string> args = {"ffmpeg", "-nostdin", "-loglevel", "error", "-re", "-f", "lavfi", "-i",
                                   "testsrc=size=320x240:rate=15", "-f", "lavfi", "-i",
                                   "sine=frequency=440:sample_rate=44100", "-c:v", "libx264", "-preset", "ultrafast",
                                   "-tune", "zerolatency", "-pix_fmt", "yuv420p", "-g", "15", "-b:v", "300k",
                                   "-c:a", "aac", "-f", "flv", push};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawnp(&pid, "ffmpeg", &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

}  // namespace

int runBroadcaster(int argc, char** argv) {
  SoakClient client(option(argc, argv, "folder"), option(argc, argv, "origin"));
  if (!client.signIn(option(argc, argv, "phone"), option(argc, argv, "outbox"))) {
    emit("error", "sign-in failed");
    return 1;
  }
  emit("signed-in", std::to_string(client.userId()));
  CallResult created;
  for (int i = 0; i < 10 && !created.ok; ++i) {
    created = client.call("createBroadcast", {{"last_broadcast_cdn_name", nullptr}, {"title", "soak"}});
  }
  const foundation::Value* idValue = foundation::findPath(created.reply, "data.broadcast.id");
  const foundation::Value* pushValue = foundation::findPath(created.reply, "data.push_url");
  if (!idValue || !idValue->is_number_integer() || !pushValue || !pushValue->is_string()) {
    emit("error", "createBroadcast: " + created.error);
    return 1;
  }
  const std::int64_t id = idValue->get<std::int64_t>();
  const std::string push =
      throughProxy(pushValue->get<std::string>(), option(argc, argv, "push-from"), option(argc, argv, "push-to"));
  if (!client.call("startBroadcast", {{"broadcast_id", id}}).ok) {
    emit("error", "startBroadcast failed");
    return 1;
  }
  emit("live", std::to_string(id));
  // The room's vote, started again whenever the last one has ended (one running at a time).
  const bool votes = option(argc, argv, "votes") == "on";
  std::int64_t nextVote = votes ? monotonicMs() : 0;
  std::int64_t nextPing = monotonicMs() + 5000;
  auto ping = [&] {
    if (nextVote > 0 && monotonicMs() >= nextVote) {
      nextVote = monotonicMs() + 20'000;
      const CallResult offered = client.call("prepareVote", foundation::Value::object(), std::chrono::seconds(3));
      const foundation::Value* minutes = foundation::findPath(offered.reply, "data.vote_durations_in_minute");
      if (minutes && minutes->is_array() && !minutes->empty()) {
        const CallResult started = client.call(
            "startVoteInBroadcast",
            {{"broadcast_id", id}, {"duration", (*minutes)[0]}, {"vote_option_names", foundation::Value::array({"红", "蓝"})}},
            std::chrono::seconds(3));
        if (started.ok) emit("vote");
      }
    }
    if (monotonicMs() < nextPing) return;
    nextPing = monotonicMs() + 5000;
    client.call("pingBroadcast", {{"broadcast_id", id}}, std::chrono::seconds(3));
  };

  if (option(argc, argv, "source") == "ffmpeg") {
    pid_t pid = spawnFfmpeg(push);
    while (!SoakClient::finishRequested()) {
      SoakClient::pumpUntil([] { return false; }, std::chrono::milliseconds(500));
      ping();
      int status = 0;
      if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid) pid = -1;
      if (pid <= 0) {
        SoakClient::pumpUntil([] { return false; }, std::chrono::seconds(2));
        pid = spawnFfmpeg(push);
        emit("restarted");
      }
    }
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  } else {
    media::Microphone::setCurrent(
        std::make_shared<media::SyntheticMicrophone>(44100, 440.0, media::MicrophonePacing::RealTime));
    media::DeviceOrientation::shared().setInterfaceOrientation(3);
    auto listener = std::make_shared<Listener>();
    Recorder::Environment environment;
    environment.lookForGoPro = false;
    auto recorder = Recorder::initFilterWithServer(push, "", "", std::make_shared<NoPreview>(), nullptr, false, listener,
                                                   false, false, 2, 44100, kBitRate, 30, 15, true, true, environment);
    if (!recorder) {
      emit("error", "no recorder");
      return 1;
    }
    recorder->adaptVideoBitrateToNetworkWithManager(std::make_shared<RTAdaptiveBitrateManager>(), kBitRate);
    auto bitrateObserver = foundation::NotificationCenter::defaultCenter().addObserver(
        RT_New_Bitrate_Notification, [](const foundation::Notification& n) {
          const foundation::Value* rate = foundation::findPath(n.userInfo(), RT_Notification_Bitrate_key);
          if (rate && rate->is_number()) emit("bitrate", std::to_string(rate->get<std::int64_t>()));
        });
    // "sent" is told from the writing thread itself, at most every half second, so that a
    // slow server call on this loop (the ping, the vote) does not read as a gap in the stream.
    auto lastSentEvent = std::make_shared<std::atomic<std::int64_t>>(0);
    recorder->setVideoWriteObserver([lastSentEvent](const Recorder::VideoWrite& w) {
      if (!w.sent) return;
      const std::int64_t now = monotonicMs();
      std::int64_t last = lastSentEvent->load();
      if (now - last >= 500 && lastSentEvent->compare_exchange_strong(last, now)) emit("sent");
    });
    int attempts = 0;
    std::int64_t restartAt = 0;
    bool stopping = false;
    while (!SoakClient::finishRequested()) {
      // A report of the recorder or a due restart is taken up at once, not at the next
      // half second.
      SoakClient::pumpUntil(
          [&] { return listener->pending() || (restartAt > 0 && monotonicMs() >= restartAt && recorder->isStoppped()); },
          std::chrono::milliseconds(500));
      // The recorder's reports and a due restart come before the server calls, which may
      // wait seconds on a busy server; no call is made while the recorder stops or a restart
      // is pending.
      for (const auto& [code, at] : listener->take()) {
        emit("state", std::to_string(code));
        if (code == 2) recorder->start();
        if (code == 4) attempts = 0;
        if (code == 6 && !stopping && restartAt == 0) {
          if (attempts >= kMaxStarts) {
            emit("gave-up");
          } else {
            // The pause counts from the stop's report, as the live screen's timer does.
            restartAt = at + static_cast<std::int64_t>(2000 * std::pow(1.5, attempts));
            ++attempts;
          }
        }
      }
      if (restartAt > 0 && monotonicMs() >= restartAt && recorder->isStoppped()) {
        restartAt = 0;
        recorder->start();
      }
      if (restartAt == 0 && recorder->state() != Recorder::Stopping) ping();
    }
    stopping = true;
    recorder->stop();
    SoakClient::pumpUntil([&] { return recorder->isStoppped(); }, std::chrono::seconds(10));
    recorder->endSession();
    recorder.reset();
    media::Microphone::setCurrent(nullptr);
  }
  // The broadcaster leaves: the broadcast ends on the server (retried while it is away).
  bool stopped = false;
  for (int i = 0; i < 20 && !stopped; ++i) {
    stopped = client.call("stopBroadcast", {{"broadcast_id", id}}, std::chrono::seconds(5)).ok;
    if (!stopped) SoakClient::pumpUntil([] { return false; }, std::chrono::seconds(1));
  }
  emit(stopped ? "stopped" : "stop-failed", std::to_string(id));
  return 0;
}

}  // namespace soak
