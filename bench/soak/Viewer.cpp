// The viewer: the product's player screen in a window that is never shown, with the
// FFmpeg media player (sound to the null output) and the room's activity poller. Prints:
//   room <broadcast id>       the screen moved to this broadcast
//   frame <broadcast id>      new pictures were shown in the last half second
//   shown <comment body>      a comment of the soak reached the room's comment list
//   cover <0|1>               the loading cover went away or came (the room's comment
//                             list is not shown under it)
//   status <frames> ...       every 5 s: pictures shown so far, the loading cover, the
//                             player's load and playback states, players shut down
//                             whose threads still run
//   heap <in use> <free> <mapped> <rss>
//                             with KWL_SOAK_HEAP set, beside each status: the allocator's
//                             bytes in live blocks, free inside its arenas, in its own
//                             mappings, and the process's RSS (kB each), which tells live
//                             growth from fragmentation
#include <malloc.h>

#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>

#include "bench/soak/SoakClient.h"
#include "bench/soak/SoakRoles.h"
#include "bench/support/BenchReport.h"
#include "models/room/KWLCommentModel.h"
#include "platform/media/FFmpegMediaPlayer.h"
#include "platform/ui/Window.h"
#include "player/KWLPlayerContainerViewController.h"
#include "player/KWLPlayerRoom.h"
#include "player/KWLPlayerViewController.h"
#include "room/KWLCommentTableViewController.h"

namespace soak {

namespace {

// The allocator's view of the heap beside the process's RSS, in kB.
std::string heapFigures() {
  const struct mallinfo2 info = mallinfo2();
  const long rssKb = bench::residentKiB(getpid());
  return std::to_string(info.uordblks / 1024) + " " + std::to_string(info.fordblks / 1024) + " " +
         std::to_string(info.hblkhd / 1024) + " " + std::to_string(rssKb);
}

}  // namespace

int runViewer(int argc, char** argv) {
  SoakClient client(option(argc, argv, "folder"), option(argc, argv, "origin"));
  if (!client.signIn(option(argc, argv, "phone"), option(argc, argv, "outbox"))) {
    emit("error", "sign-in failed");
    return 1;
  }
  const std::string streamFrom = option(argc, argv, "stream-from"), streamTo = option(argc, argv, "stream-to");
  KWLPlayerViewController::setMediaPlayerFactory([=](const std::string& url) {
    media::MediaPlayerOptions options;
    options.audioOutput = media::MediaAudioOutputKind::Null;
    return std::shared_ptr<media::MediaPlayer>(
        std::make_shared<media::FFmpegMediaPlayer>(throughProxy(url, streamFrom, streamTo), options));
  });
  const std::int64_t room = std::stoll(option(argc, argv, "room", "0"));
  const std::int64_t swipeMs = std::stoll(option(argc, argv, "swipe-every", "0")) * 1000;

  auto window = std::make_shared<ui::Window>();
  auto screen = std::make_shared<KWLPlayerViewController>(room, 0);
  window->setRootViewController(screen);
  screen->loadViewIfNeeded();
  emit("signed-in", std::to_string(client.userId()));

  std::set<std::string> shown;
  std::optional<std::int64_t> lastRoom;
  std::int64_t lastShown = -1;
  std::optional<bool> lastCover;
  std::int64_t nextStatus = 0;
  const bool heapStats = std::getenv("KWL_SOAK_HEAP") != nullptr;
  std::int64_t nextSwipe = swipeMs > 0 ? monotonicMs() + swipeMs : 0;
  while (!SoakClient::finishRequested()) {
    SoakClient::pumpUntil([] { return false; }, std::chrono::milliseconds(500));
    const auto id = screen->broadcastID();
    if (id != lastRoom) {
      lastRoom = id;
      emit("room", std::to_string(id.value_or(0)));
    }
    auto* player = dynamic_cast<media::FFmpegMediaPlayer*>(screen->mediaPlayerController().get());
    const std::int64_t frames = player ? player->framesShown() : -1;
    if (player && frames > 0 && frames != lastShown && lastShown >= 0 && !screen->isLoadingShown()) {
      emit("frame", std::to_string(id.value_or(0)));
    }
    lastShown = frames;
    if (const bool cover = screen->isLoadingShown(); cover != lastCover) {
      lastCover = cover;
      emit("cover", cover ? "1" : "0");
    }
    if (monotonicMs() >= nextStatus) {
      // What the screen shows, for reading a run afterwards: pictures so far, the loading
      // cover, the player's load and playback states.
      nextStatus = monotonicMs() + 5000;
      const auto& controller = screen->mediaPlayerController();
      emit("status", std::to_string(frames) + " loading=" + (screen->isLoadingShown() ? "1" : "0") + " load=" +
                         std::to_string(controller ? controller->loadState() : 0) + " playback=" +
                         std::to_string(controller ? static_cast<int>(controller->playbackState()) : -1) +
                         " engines=" + std::to_string(media::FFmpegMediaPlayer::runningEngines()));
      if (heapStats) emit("heap", heapFigures());
    }
    if (const auto& r = screen->room(); r && r->overlay() && r->overlay()->commentViewController()) {
      for (const auto& c : r->overlay()->commentViewController()->commentMutArray()) {
        const std::string body = c->commentBody().value_or("");
        if (body.rfind("soak-", 0) == 0 && shown.insert(body).second) emit("shown", body);
      }
    }
    if (nextSwipe > 0 && monotonicMs() >= nextSwipe) {
      nextSwipe = monotonicMs() + swipeMs;
      const auto& list = screen->broadcastLoopArray();
      if (list && list->size() >= 2) screen->changeBroadcast(true);
    }
  }
  screen->stopPlay();
  SoakClient::pumpUntil([] { return media::FFmpegMediaPlayer::runningEngines() == 0; }, std::chrono::seconds(10));
  emit("done");
  return 0;
}

}  // namespace soak
