#pragma once
// The feed tests' fixture: the room tests' signed-in fake API server, with feed pages
// built from broadcast identifiers and served by page ("?page=N" of the next URL), and
// the values a view model sent on its reload subject. Main thread.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "discovery/feeds/KWLLiveBaseViewModel.h"
#include "platform/rx/Disposable.h"
#include "tests/room/RoomTestSupport.h"

namespace kwltest {

// A broadcast dictionary: id, title "live <id>", a broadcaster with an avatar, viewers.
std::string broadcastJson(std::int64_t id, const std::string& extra = "");
// A feed reply: the broadcasts, next_url (null when empty), and the extra data members.
std::string feedReply(const std::vector<std::int64_t>& ids, const std::string& nextUrl,
                      const std::string& extraData = "");
inline constexpr const char* kTwoTags = R"("tags": [{"id": 1, "name": "唱歌"}, {"id": 2, "name": "户外"}])";

class FeedTest : public RoomTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs as the variant `bundleId`, signed and served like the default one.
  void useServedVariant(const std::string& bundleId);
  // Serves `pages` at `path`: page 1 without a query, page N for "page=N".
  void servePages(const std::string& path, std::vector<std::string> pages);
  // Records what the view model sends on its reload subject.
  void watch(KWLLiveBaseViewModel& model);
  // Pumps the main loop until `count` reload values came (bounded).
  bool waitForReloads(std::size_t count);
  // Broadcast identifiers of the rows ("label" and "back" for rows without one).
  static std::vector<std::string> rowsOf(const KWLLiveBaseViewModel& model);

  std::vector<KWLLiveReload> reloads;
  std::vector<bool> loadFinishValues;

 private:
  std::vector<rx::DisposablePtr> subscriptions_;
};

}  // namespace kwltest
