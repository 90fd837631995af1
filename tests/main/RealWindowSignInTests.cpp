// The kwl program in a real SDL2 window under Xvfb, driven by xdotool clicks and typing
// through the phone sign-in of a new number against kwl-server, to the root tab bar. The
// display's picture is compared with the program's own headless picture of the same
// signed-in start: their tab bars must match. Proves the window host turns real mouse and
// keyboard input into touches and text.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <filesystem>
#include <thread>

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Image.h"
#include "tests/main/RealWindowSupport.h"
#include "tests/support/KwlServerProcess.h"
#include "tests/support/TestEnvironment.h"

#ifndef KWL_SERVER_BINARY
#define KWL_SERVER_BINARY ""
#endif

namespace kwltest {
namespace {

bool onPath(const char* program) { return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0; }

// Runs a shell command to its end on a thread of its own; returns its exit status and output.
std::pair<int, std::string> run(const std::string& command) {
  std::pair<int, std::string> result{-1, ""};
  std::thread worker([&] {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return;
    char buffer[4096];
    while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) result.second.append(buffer, n);
    const int status = pclose(pipe);
    result.first = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  });
  worker.join();
  return result;
}

std::shared_ptr<const ui::Image> readPng(const std::string& path) {
  auto bytes = foundation::readFile(path);
  if (!bytes) return nullptr;
  auto image = ui::Image::fromBytes(*bytes);
  return image ? *image : nullptr;
}

TEST(RealWindowSignInTest, ClicksAndTypingSignANewNumberInUpToTheTabBar) {
  for (const char* program : {"Xvfb", "xdotool", "import"}) {
    if (!onPath(program)) KWL_SKIP_WITHOUT_PEER(std::string(program) + " (scripts/setup installs it)");
  }
  if (std::string(KWL_SERVER_BINARY).empty()) GTEST_SKIP() << "this build has no kwl-server";
  TempDataRoot folder;
  KwlServerProcess backEnd(KWL_SERVER_BINARY, folder.path() + "/server");
  ASSERT_TRUE(backEnd.waitUntilListening()) << backEnd.stderrText();

  // The development keys of the example configuration, with kwl-server as the origin.
  auto config = foundation::parseJson(foundation::readFile(std::string(KWL_SOURCE_DIR) + "/resources/config/example.json").valueOr(""));
  ASSERT_TRUE(config.has_value());
  (*config)["servers"] = foundation::Value{{"domestic", {{"production", backEnd.origin()}}}};
  const std::string configPath = folder.path() + "/config.json";
  ASSERT_TRUE(foundation::writeFileAtomically(configPath, config->dump()).ok());

  const std::string root = folder.path() + "/app", shot = folder.path() + "/window.png";
  const std::string environment = "KWL_CONFIG='" + configPath + "' KWL_SOURCE_DIR='" KWL_SOURCE_DIR "' ASAN_OPTIONS=detect_leaks=0 ";
  const auto driven = run(environment + "timeout -k 5 150 bash '" KWL_SOURCE_DIR "/tests/main/with-display.sh' 375x667 bash '" KWL_SOURCE_DIR
                            "/tests/main/drive-phone-sign-in.sh' '" KWL_PROGRAM "' '" + root + "' '" + folder.path() +
                          "/server/sms-outbox' 13987654321 '" + shot + "'");
  ASSERT_EQ(driven.first, 0) << driven.second << foundation::readFile(root + ".kwl.out").valueOr("");
  auto window = readPng(shot);
  ASSERT_TRUE(window);
  ASSERT_EQ(window->pixelWidth(), 375);
  ASSERT_EQ(window->pixelHeight(), 667);
  if (const char* keep = std::getenv("KWL_SCREENSHOT_DIR")) {
    std::filesystem::copy_file(shot, std::string(keep) + "/real_window_tab_bar.png",
                               std::filesystem::copy_options::overwrite_existing);
  }

  // The same data root started headless shows the tab bar of the signed-in user. The new
  // user first follows someone, so the Watch tab offers no recommended users over it.
  ASSERT_EQ(configureFor(backEnd, folder.path()), configPath);
  const Person again = signIn(backEnd, "13987654321"), other = signIn(backEnd, "13900000099");
  ASSERT_FALSE(call("followUser", {{"user_id", other.id}, {"no_disturb", false}}, again.sessionKey).is_null());
  // The same data root started headless shows the tab bar of the signed-in user.
  const std::string reference = folder.path() + "/headless.png";
  const auto headless = run(environment + "timeout -k 5 120 '" KWL_PROGRAM "' --headless --scale 1 --data-root '" + root +
                            "' --screenshot '" + reference + "'");
  ASSERT_EQ(headless.first, 0) << headless.second;
  auto expected = readPng(reference);
  ASSERT_TRUE(expected);
  // The bottom 49 points (the tab bar) agree pixel for pixel, give or take scaling.
  long differing = 0, total = 0;
  for (int y = 667 - 49; y < 667; ++y) {
    for (int x = 0; x < 375; ++x, ++total) {
      const auto a = window->pixelAt(x, y), b = expected->pixelAt(x, y);
      int worst = 0;
      for (int shift : {24, 16, 8}) worst = std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
      if (worst > 24) ++differing;
    }
  }
  EXPECT_LT(differing, total / 50) << differing << " of " << total << " tab bar pixels differ";
  // And the tab bar is there: the red ring of the centre record button.
  const auto centre = window->pixelAt(187 - 13, 667 - 25);
  EXPECT_GT(int(centre >> 24), 200);
  EXPECT_LT(int((centre >> 16) & 0xFF), 120);
}

}  // namespace
}  // namespace kwltest
