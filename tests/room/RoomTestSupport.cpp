/*
 * Points the app at a local fake server for room tests and turns delegate callbacks into short
 * strings that can be compared in order. Setup runs base fixture, network reset, configuration
 * file, then loading of that file, because the file needs the data folder and the address in api.
 * Signing in is left to the tests that need it.
 */
#include "tests/room/RoomTestSupport.h"

#include "app/core/KWLConfigurationFile.h"
#include "app/core/KWLInfoPlistManager.h"
#include "app/core/KWLUtility.h"
#include "models/app/KWLBroadcast.h"
#include "models/app/KWLUser.h"
#include "models/gifts/KWLGiftComboTask.h"
#include "models/room/KWLCommentModel.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Json.h"
#include "platform/media/SoundPlayer.h"

namespace kwltest {

void RecordingActivities::broadcastActivitiesLike(const foundation::Value& colorNumber) {
  events.push_back("like:" + colorNumber.dump());
}

void RecordingActivities::broadcastActivitiesComment(const std::shared_ptr<KWLCommentModel>& comment) {
  events.push_back("comment:" + comment->commentBody().value_or("?"));
}

void RecordingActivities::broadcastActivitiesUpdateBroadcast(const std::shared_ptr<KWLBroadcast>& broadcast) {
  events.push_back("broadcast:" +
                   (broadcast && broadcast->broadcastID() ? std::to_string(*broadcast->broadcastID()) : "nil"));
}

void RecordingActivities::broadcastActivitiesGiftDanmakuTask(const std::shared_ptr<KWLGiftComboTask>& task) {
  // A task without a sender, or a sender without an id, gives "nil"; sender 5 with a combo of 3
  // gives "gift:5x3". The task itself must not be null.
  const auto sender = task->giftSender() ? task->giftSender()->userID() : std::nullopt;
  events.push_back("gift:" + (sender ? std::to_string(*sender) : "nil") + "x" + std::to_string(task->comboCount()));
}

void RoomTest::SetUp() {
  AppUiTest::SetUp();
  KWLNetworkingManager::resetForTesting();
  const std::string path = dataRoot().path() + "/config.json";
  const std::string text = R"({"variants": {"com.qtx.qtx": {"APISecretKey": "ios:test-secret-0001"}},)"
                           R"( "servers": {"domestic": {"production": ")" +
                           api.origin() + R"(/", "test": ")" + api.origin() + R"("}}})";
  ASSERT_TRUE(foundation::writeFileAtomically(path, text).ok());
  useConfiguration(path);
  media::SoundPlayer::shared().setOutputEnabled(false);
  media::SoundPlayer::shared().clearPlayedSounds();
}

// Undoes SetUp in reverse: the server stops first, and the base fixture goes last because the
// others were built on it.
void RoomTest::TearDown() {
  api.stop();
  KWLNetworkingManager::resetForTesting();
  AppUiTest::TearDown();
}

void RoomTest::signIn(std::int64_t id) {
  auto user = std::make_shared<KWLUser>();
  user->setUserID(id);
  user->setUserName(std::string("me"));
  user->setUserLevel(3);
  KWLUtility::loginSuccess(user, "session-key");
  KWLUtility::setCurrentUser(user);
}

// Text that doesn't parse becomes an empty Value, so the conversion still gets something to read.
std::shared_ptr<KWLCommentModel> RoomTest::comment(const std::string& json) {
  return KWLBaseModel::objectWithKeyValues<KWLCommentModel>(foundation::parseJson(json).value_or(foundation::Value()));
}

}  // namespace kwltest
