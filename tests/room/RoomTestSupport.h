#pragma once
// The room tests' fixture: everything AppUiTest gives (manual clock, key window, resources)
// plus a fake API server named by the configuration, a signed-in user 42, and a recording
// room delegate. Main thread.
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "room/KWLBroadcastActivities.h"
#include "tests/app/AppUiTestSupport.h"
#include "tests/support/FakeApiServer.h"

class KWLCommentModel;

namespace kwltest {

// Records what a poller hands on, in order.
class RecordingActivities : public KWLBroadcastActivitiesDelegate {
 public:
  void broadcastActivitiesLike(const foundation::Value& colorNumber) override;
  void broadcastActivitiesComment(const std::shared_ptr<KWLCommentModel>& comment) override;
  void broadcastActivitiesUpdateBroadcast(const std::shared_ptr<KWLBroadcast>& broadcast) override;
  void broadcastActivitiesGiftDanmakuTask(const std::shared_ptr<KWLGiftComboTask>& task) override;

  // "like:<color>", "comment:<body>", "broadcast:<id or nil>", "gift:<sender id>x<count>".
  std::vector<std::string> events;
};

class RoomTest : public AppUiTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Signs in user `id` named "me".
  void signIn(std::int64_t id);
  // A comment model from JSON text.
  static std::shared_ptr<KWLCommentModel> comment(const std::string& json);

  FakeApiServer api;
};

}  // namespace kwltest
