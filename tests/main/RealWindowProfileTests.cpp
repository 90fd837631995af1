// The kwl program in a real SDL2 window under Xvfb, signed in on kwl-server as a user with
// one follower: xdotool clicks the profile tab, shares the profile to WeChat (a friend, then
// the moments), opens the followers list (the follower's row) and from it the follower's card,
// where it follows, blacklists and unblacklists the follower (the counts the card then shows
// are those the server gives a card opened afresh), goes back, opens the empty followings
// list, goes back, and opens the edit profile screen from the header band.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "platform/foundation/FileSystem.h"
#include "tests/main/RealWindowSupport.h"
#include "tests/support/KwlServerProcess.h"
#include "tests/support/TestEnvironment.h"

#ifndef KWL_SERVER_BINARY
#define KWL_SERVER_BINARY ""
#endif

namespace kwltest {
namespace {

TEST(RealWindowProfileTest, TheProfileTabOpensTheOwnFollowListsAndTheEditScreen) {
  for (const char* program : {"xvfb-run", "xdotool", "import"}) {
    if (!onPath(program)) KWL_SKIP_WITHOUT_PEER(std::string(program) + " (scripts/setup installs it)");
  }
  if (std::string(KWL_SERVER_BINARY).empty()) GTEST_SKIP() << "this build has no kwl-server";
  TempDataRoot folder;
  KwlServerProcess backEnd(KWL_SERVER_BINARY, folder.path() + "/server");
  ASSERT_TRUE(backEnd.waitUntilListening()) << backEnd.stderrText();
  // WeChat is installed, with a test account, so the profile can be shared to it.
  const std::string configPath = configureFor(
      backEnd, folder.path(), {{"social", {{"wechat", {{"test_account", {{"uid", "wx-51"}, {"access_token", "wx-token-51"}}}}}}}});
  ASSERT_FALSE(configPath.empty());

  const Person me = signIn(backEnd, "13900000051"), fan = signIn(backEnd, "13900000052");
  call("updateMe", {{"username", "fan52"}}, fan.sessionKey);
  const auto followed = call("followUser", {{"user_id", me.id}, {"no_disturb", false}}, fan.sessionKey);
  ASSERT_FALSE(followed.is_null()) << "the follow was refused";

  const std::string root = folder.path() + "/me", prefix = folder.path() + "/profile";
  storeSessionIn(root, me);
  const std::string environment = "KWL_CONFIG='" + configPath + "' KWL_SOURCE_DIR='" KWL_SOURCE_DIR "' ASAN_OPTIONS=detect_leaks=0 ";
  const auto driven = run(environment + "timeout -k 5 200 xvfb-run -a -s '-screen 0 375x667x24' bash '" KWL_SOURCE_DIR
                          "/tests/main/drive-profile-tab.sh' '" KWL_PROGRAM "' '" + root + "' '" + prefix + "'");
  if (const char* keep = std::getenv("KWL_SCREENSHOT_DIR")) {
    for (const char* part : {".tab.png", ".share.png", ".followers.png", ".blocked.png", ".card.png", ".fresh.png",
                             ".following.png", ".failure.png"}) {
      if (!std::filesystem::exists(prefix + part)) continue;
      std::filesystem::copy_file(prefix + part, std::string(keep) + "/real_window_profile" + part,
                                 std::filesystem::copy_options::overwrite_existing);
    }
  }
  ASSERT_EQ(driven.first, 0) << driven.second << foundation::readFile(root + ".kwl.out").valueOr("");
  EXPECT_TRUE(std::filesystem::exists(prefix + ".followers.png"));
  // The block ended both follows; the unblock restored neither.
  const auto fanSeen = at(call("readUser", {{"user_id", fan.id}}, me.sessionKey), "data.user");
  EXPECT_EQ(at(fanSeen, "n_followers"), 0);
  EXPECT_EQ(at(fanSeen, "n_following"), 0);
  EXPECT_EQ(at(fanSeen, "is_blocking"), false);

  // WeChat got the profile's own page from the server's share texts, once to a friend and
  // once to the moments, and the server serves that page.
  const std::string page = "/share/users/" + std::to_string(me.id);
  std::istringstream log(foundation::readFile(root + "/Library/Logs/social.log").valueOr(""));
  std::set<int> scenes;
  for (std::string line; std::getline(log, line);) {
    const auto event = foundation::parseJson(line);
    if (!event || event->value("event", std::string()) != "share") continue;
    EXPECT_EQ(event->value("page_url", std::string()), backEnd.origin() + page) << line;
    EXPECT_NE(event->value("title", std::string()).find(me.me.value("username", std::string("?"))), std::string::npos)
        << line;
    scenes.insert(event->value("scene", -1));
  }
  EXPECT_EQ(scenes, (std::set<int>{0, 1}));
  httplib::Client server(backEnd.origin());
  const auto shown = server.Get(page);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->status, 200);
  EXPECT_NE(shown->body.find(me.me.value("username", std::string("?"))), std::string::npos);
}

// The help centre in the real window: its share link, tapped, shares the page once; the page
// shares nothing as it loads.
TEST(RealWindowProfileTest, TheHelpCentresShareLinkSharesThePageOnlyWhenTapped) {
  for (const char* program : {"xvfb-run", "xdotool", "import"}) {
    if (!onPath(program)) KWL_SKIP_WITHOUT_PEER(std::string(program) + " (scripts/setup installs it)");
  }
  if (std::string(KWL_SERVER_BINARY).empty()) GTEST_SKIP() << "this build has no kwl-server";
  TempDataRoot folder;
  KwlServerProcess backEnd(KWL_SERVER_BINARY, folder.path() + "/server");
  ASSERT_TRUE(backEnd.waitUntilListening()) << backEnd.stderrText();
  const std::string configPath = configureFor(
      backEnd, folder.path(), {{"social", {{"wechat", {{"test_account", {{"uid", "wx-53"}, {"access_token", "wx-token-53"}}}}}}}});
  ASSERT_FALSE(configPath.empty());
  const Person me = signIn(backEnd, "13900000053");
  const std::string root = folder.path() + "/me", prefix = folder.path() + "/help";
  storeSessionIn(root, me);
  const std::string environment = "KWL_CONFIG='" + configPath + "' KWL_SOURCE_DIR='" KWL_SOURCE_DIR "' ASAN_OPTIONS=detect_leaks=0 ";
  const auto driven = run(environment + "timeout -k 5 150 xvfb-run -a -s '-screen 0 375x667x24' bash '" KWL_SOURCE_DIR
                          "/tests/main/drive-help-share.sh' '" KWL_PROGRAM "' '" + root + "' '" + prefix + "'");
  if (const char* keep = std::getenv("KWL_SCREENSHOT_DIR")) {
    for (const auto& shot : std::filesystem::directory_iterator(folder.path())) {
      const std::string name = shot.path().filename().string();
      if (name.rfind("help.", 0) != 0 || shot.path().extension() != ".png") continue;
      std::filesystem::copy_file(shot.path(), std::string(keep) + "/real_window_" + name,
                                 std::filesystem::copy_options::overwrite_existing);
    }
  }
  ASSERT_EQ(driven.first, 0) << driven.second << foundation::readFile(root + ".kwl.out").valueOr("");
  // One share, of the help page, from the tap.
  std::istringstream log(foundation::readFile(root + "/Library/Logs/social.log").valueOr(""));
  int shares = 0;
  for (std::string line; std::getline(log, line);) {
    const auto event = foundation::parseJson(line);
    if (!event || event->value("event", std::string()) != "share") continue;
    ++shares;
    EXPECT_EQ(event->value("page_url", std::string()), backEnd.origin() + "/help") << line;
  }
  EXPECT_EQ(shares, 1);
}

}  // namespace
}  // namespace kwltest
