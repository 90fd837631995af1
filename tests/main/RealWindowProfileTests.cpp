// The kwl program in a real SDL2 window under Xvfb, signed in on kwl-server as a user with
// one follower: xdotool clicks the profile tab, shares the profile to WeChat (a friend, then
// the moments), opens the followers list (the follower's row) and from it the follower's card,
// where it follows, blacklists and unblacklists the follower (the counts the card then shows
// are those the server gives a card opened afresh), goes back, opens the empty followings
// list, goes back, and opens the edit profile screen from the header band. And from the
// profile tab's settings to the help centre, whose share link shares the page when clicked,
// and to an agent's team, whose rows open a member's card and whose "添加直播台 »" the search.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "platform/foundation/FileSystem.h"
#include "tests/main/RealWindowSupport.h"
#include "tests/support/KwlServerProcess.h"
#include "tests/support/TestEnvironment.h"

#ifndef KWL_SERVER_BINARY
#define KWL_SERVER_BINARY ""
#endif

namespace kwltest {
namespace {

// kwl-server with WeChat installed for the program (a test account, so that pages can be
// shared to it), and the drive of a signed-in user's window.
class RealWindowProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* program : {"Xvfb", "xdotool", "import"}) {
      if (!onPath(program)) KWL_SKIP_WITHOUT_PEER(std::string(program) + " (scripts/setup installs it)");
    }
    if (std::string(KWL_SERVER_BINARY).empty()) GTEST_SKIP() << "this build has no kwl-server";
    backEnd_ = std::make_unique<KwlServerProcess>(KWL_SERVER_BINARY, folder_.path() + "/server");
    ASSERT_TRUE(backEnd_->waitUntilListening()) << backEnd_->stderrText();
    configPath_ = configureFor(*backEnd_, folder_.path(),
                               {{"social", {{"wechat", {{"test_account", {{"uid", "wx-51"}, {"access_token", "wx-token-51"}}}}}}}});
    ASSERT_FALSE(configPath_.empty());
  }
  const KwlServerProcess& backEnd() const { return *backEnd_; }
  std::string root() const { return folder_.path() + "/me"; }
  std::string path(const std::string& file) const { return folder_.path() + "/" + file; }
  // Runs tests/main/<script> over `me`'s stored session (screenshots at <folder>/<name>.*;
  // kept in KWL_SCREENSHOT_DIR as real_window_<name>.*); its exit status and output.
  std::pair<int, std::string> drive(const Person& me, const std::string& script, const std::string& name) {
    storeSessionIn(root(), me);
    const std::string prefix = folder_.path() + "/" + name;
    const auto driven =
        run("KWL_CONFIG='" + configPath_ + "' KWL_SOURCE_DIR='" KWL_SOURCE_DIR "' ASAN_OPTIONS=detect_leaks=0 timeout -k 5 200 "
            "bash '" KWL_SOURCE_DIR "/tests/main/with-display.sh' 375x667 bash '" KWL_SOURCE_DIR
                            "/tests/main/" + script + "' '" KWL_PROGRAM "' '" +
            root() + "' '" + prefix + "'");
    if (const char* keep = std::getenv("KWL_SCREENSHOT_DIR")) {
      for (const auto& shot : std::filesystem::directory_iterator(folder_.path())) {
        const std::string file = shot.path().filename().string();
        if (file.rfind(name + ".", 0) != 0 || shot.path().extension() != ".png") continue;
        std::filesystem::copy_file(shot.path(), std::string(keep) + "/real_window_" + file,
                                   std::filesystem::copy_options::overwrite_existing);
      }
    }
    return {driven.first, driven.second + foundation::readFile(root() + ".kwl.out").valueOr("")};
  }

 private:
  TempDataRoot folder_;
  std::unique_ptr<KwlServerProcess> backEnd_;
  std::string configPath_;
};

TEST_F(RealWindowProfileTest, TheProfileTabOpensTheOwnFollowListsAndTheEditScreen) {
  const Person me = signIn(backEnd(), "13900000051"), fan = signIn(backEnd(), "13900000052");
  call("updateMe", {{"username", "fan52"}}, fan.sessionKey);
  const auto followed = call("followUser", {{"user_id", me.id}, {"no_disturb", false}}, fan.sessionKey);
  ASSERT_FALSE(followed.is_null()) << "the follow was refused";

  const auto driven = drive(me, "drive-profile-tab.sh", "profile");
  ASSERT_EQ(driven.first, 0) << driven.second;
  EXPECT_TRUE(std::filesystem::exists(path("profile.followers.png")));
  // The block ended both follows; the unblock restored neither.
  const auto fanSeen = at(call("readUser", {{"user_id", fan.id}}, me.sessionKey), "data.user");
  EXPECT_EQ(at(fanSeen, "n_followers"), 0);
  EXPECT_EQ(at(fanSeen, "n_following"), 0);
  EXPECT_EQ(at(fanSeen, "is_blocking"), false);

  // WeChat got the profile's own page from the server's share texts, once to a friend and
  // once to the moments, and the server serves that page.
  const std::string page = "/share/users/" + std::to_string(me.id);
  std::istringstream log(foundation::readFile(root() + "/Library/Logs/social.log").valueOr(""));
  std::set<int> scenes;
  for (std::string line; std::getline(log, line);) {
    const auto event = foundation::parseJson(line);
    if (!event || event->value("event", std::string()) != "share") continue;
    EXPECT_EQ(event->value("page_url", std::string()), backEnd().origin() + page) << line;
    EXPECT_NE(event->value("title", std::string()).find(me.me.value("username", std::string("?"))), std::string::npos)
        << line;
    scenes.insert(event->value("scene", -1));
  }
  EXPECT_EQ(scenes, (std::set<int>{0, 1}));
  httplib::Client server(backEnd().origin());
  const auto shown = server.Get(page);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->status, 200);
  EXPECT_NE(shown->body.find(me.me.value("username", std::string("?"))), std::string::npos);
}

// The help centre in the real window: its share link, tapped, shares the page once; the page
// shares nothing as it loads.
TEST_F(RealWindowProfileTest, TheHelpCentresShareLinkSharesThePageOnlyWhenTapped) {
  const auto driven = drive(signIn(backEnd(), "13900000053"), "drive-help-share.sh", "help");
  ASSERT_EQ(driven.first, 0) << driven.second;
  // One share, of the help page, from the tap.
  std::istringstream log(foundation::readFile(root() + "/Library/Logs/social.log").valueOr(""));
  int shares = 0;
  for (std::string line; std::getline(log, line);) {
    const auto event = foundation::parseJson(line);
    if (!event || event->value("event", std::string()) != "share") continue;
    ++shares;
    EXPECT_EQ(event->value("page_url", std::string()), backEnd().origin() + "/help") << line;
  }
  EXPECT_EQ(shares, 1);
}

// An agent's team in the real window: a member's row opens the member's card, and "添加直播台 »"
// the user search.
TEST_F(RealWindowProfileTest, TheAgentsTeamOpensAMembersCardAndTheUserSearch) {
  const Person me = signIn(backEnd(), "13900000054");
  const auto agent = run("sqlite3 -cmd '.timeout 5000' '" + path("server/data/kwl-server.sqlite") +
                         "' 'UPDATE users SET is_agent = 1 WHERE id = " + std::to_string(me.id) + "' 2>&1");
  ASSERT_EQ(agent.first, 0) << agent.second;
  for (const char* line : {"13900000055", "13900000056"}) {
    const Person member = signIn(backEnd(), line);
    ASSERT_FALSE(call("inviteBroadcaster", {{"user_id", member.id}}, me.sessionKey).is_null());
    ASSERT_FALSE(call("acceptInvitation", {{"user_id", me.id}}, member.sessionKey).is_null());
  }
  const auto driven = drive(me, "drive-agent-team.sh", "agent");
  ASSERT_EQ(driven.first, 0) << driven.second;
}

}  // namespace
}  // namespace kwltest
