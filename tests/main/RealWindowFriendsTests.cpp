// The kwl program in a real SDL2 window under Xvfb, signed in on kwl-server as a user whose
// address book (a folder of vCards) holds more numbers than the server matches in a day:
// the program uploads it at its start, the Watch tab's search button opens the friends
// screen, which lists the friends among the numbers matched within the day's budget and
// not the one beyond it. The drive follows one friend by the row's own button, then the
// rest by "全部关注"; a friend followed before with notifications off stays quiet.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/foundation/FileSystem.h"
#include "tests/main/RealWindowSupport.h"
#include "tests/support/KwlServerProcess.h"
#include "tests/support/TestEnvironment.h"

#ifndef KWL_SERVER_BINARY
#define KWL_SERVER_BINARY ""
#endif

using foundation::Value;

namespace kwltest {
namespace {

TEST(RealWindowFriendsTest, FollowAllOnTheFriendsMatchedWithinTheDaysBudgetKeepsAQuietFollowQuiet) {
  for (const char* program : {"Xvfb", "xdotool", "import", "tesseract", "sqlite3"}) {
    if (!onPath(program)) KWL_SKIP_WITHOUT_PEER(std::string(program) + " (scripts/setup installs it)");
  }
  if (std::string(KWL_SERVER_BINARY).empty()) GTEST_SKIP() << "this build has no kwl-server";
  TempDataRoot folder;
  KwlServerProcess backEnd(KWL_SERVER_BINARY, folder.path() + "/server");
  ASSERT_TRUE(backEnd.waitUntilListening()) << backEnd.stderrText();
  const std::string contacts = folder.path() + "/contacts";
  const std::string configPath = configureFor(backEnd, folder.path(), {{"contacts", {{"folder", contacts}}}});
  ASSERT_FALSE(configPath.empty());

  // Matching goes by the numbers, not by the book's order: the three friends' (137…) first,
  // then 2,050 strangers' (138…), then Dora's (139…), beyond the day's 2,000. The rows list
  // the friends in the order they signed up.
  const Person alice = signIn(backEnd, "13700000021"), bruno = signIn(backEnd, "13700000022"),
               cyril = signIn(backEnd, "13700000023"), dora = signIn(backEnd, "13900000024"),
               me = signIn(backEnd, "13600000020");
  for (const auto& [who, name] : {std::pair{&alice, "Alice"}, {&bruno, "Bruno"}, {&cyril, "Cyril"}, {&dora, "Dora"}}) {
    ASSERT_FALSE(call("updateMe", {{"username", name}}, who->sessionKey).is_null()) << name;
  }
  ASSERT_FALSE(call("followUser", {{"user_id", alice.id}, {"no_disturb", true}}, me.sessionKey).is_null());
  std::string cards = "BEGIN:VCARD\nVERSION:3.0\nFN:Dora\nTEL:+86 139 0000 0024\nEND:VCARD\n";
  for (const auto& [name, number] : {std::pair{"Alice", "+86 137 0000 0021"}, {"Bruno", "+86 137-0000-0022"},
                                     {"Cyril", "+8613700000023"}}) {
    cards += std::string("BEGIN:VCARD\nVERSION:3.0\nFN:") + name + "\nTEL:" + number + "\nEND:VCARD\n";
  }
  for (int i = 0; i < 2050; ++i) {
    cards += "BEGIN:VCARD\nVERSION:3.0\nFN:Stranger " + std::to_string(i) + "\nTEL:+86" +
             std::to_string(13800000000LL + i) + "\nEND:VCARD\n";
  }
  std::filesystem::create_directories(contacts);
  ASSERT_TRUE(foundation::writeFileAtomically(contacts + "/book.vcf", cards).ok());

  const std::string root = folder.path() + "/me", prefix = folder.path() + "/friends";
  storeSessionIn(root, me);
  const std::string database = folder.path() + "/server/data/kwl-server.sqlite";
  // The drive's steps bound themselves; this bound only ends a hung one.
  const auto driven = run("KWL_CONFIG='" + configPath + "' KWL_SOURCE_DIR='" KWL_SOURCE_DIR
                          "' ASAN_OPTIONS=detect_leaks=0 timeout -k 5 200 bash '" KWL_SOURCE_DIR
                          "/tests/main/with-display.sh' 375x667 bash '" KWL_SOURCE_DIR
                          "/tests/main/drive-friends.sh' '" KWL_PROGRAM "' '" +
                          root + "' '" + database + "' " + std::to_string(me.id) + " " + std::to_string(bruno.id) +
                          " " + std::to_string(cyril.id) + " '" + prefix + "'");
  if (const char* keep = std::getenv("KWL_SCREENSHOT_DIR")) {
    for (const char* suffix : {".listed.png", ".row-followed.png", ".all-followed.png", ".failure.png"}) {
      if (!std::filesystem::exists(prefix + suffix)) continue;
      std::filesystem::copy_file(prefix + suffix, std::string(keep) + "/real_window_friends" + suffix,
                                 std::filesystem::copy_options::overwrite_existing);
    }
  }
  ASSERT_EQ(driven.first, 0) << driven.second << foundation::readFile(root + ".kwl.out").valueOr("");

  // What the server holds now, as the user's own reads of each card show it.
  const auto seen = [&](const Person& who) {
    return at(call("readUser", {{"user_id", who.id}}, me.sessionKey), "data.user");
  };
  const Value a = seen(alice), b = seen(bruno), c = seen(cyril), d = seen(dora);
  EXPECT_EQ(at(a, "is_following"), true) << a.dump();
  EXPECT_EQ(at(a, "followship_settings_json.no_disturb"), true) << "the quiet follow stays quiet: " << a.dump();
  for (const Value* followed : {&b, &c}) {
    EXPECT_EQ(at(*followed, "is_following"), true) << followed->dump();
    EXPECT_EQ(at(*followed, "followship_settings_json.no_disturb"), false) << followed->dump();
  }
  EXPECT_EQ(at(d, "is_following"), false) << "the friend beyond the budget was never listed: " << d.dump();
}

}  // namespace
}  // namespace kwltest
