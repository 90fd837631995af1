// The kwl program in a real SDL2 window under Xvfb, signed in on kwl-server: xdotool opens
// the profile tab, its "购置金条" row and buys the first package through the sandbox store;
// the server then holds the purchase once, the store's queue is empty, and the balance the
// page draws (read off the screen) is the server's before and after.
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

namespace kwltest {
namespace {

TEST(RealWindowWalletTest, APackageBoughtFromTheProfileTabIsCreditedOnceAndShown) {
  for (const char* program : {"Xvfb", "xdotool", "import", "tesseract"}) {
    if (!onPath(program)) KWL_SKIP_WITHOUT_PEER(std::string(program) + " (scripts/setup installs it)");
  }
  if (std::string(KWL_SERVER_BINARY).empty()) GTEST_SKIP() << "this build has no kwl-server";
  TempDataRoot folder;
  KwlServerProcess backEnd(KWL_SERVER_BINARY, folder.path() + "/server");
  ASSERT_TRUE(backEnd.waitUntilListening()) << backEnd.stderrText();
  const std::string configPath = configureFor(backEnd, folder.path());
  ASSERT_FALSE(configPath.empty());
  const Person me = signIn(backEnd, "13900000081");
  const std::int64_t before = at(me.me, "n_bars").get<std::int64_t>();

  const std::string root = folder.path() + "/me", prefix = folder.path() + "/wallet";
  storeSessionIn(root, me);
  const std::string environment = "KWL_CONFIG='" + configPath + "' KWL_SOURCE_DIR='" KWL_SOURCE_DIR
                                  "' ASAN_OPTIONS=detect_leaks=0 BALANCE_AFTER=" + std::to_string(before + 60) + " ";
  const auto driven = run(environment + "timeout -k 5 110 bash '" KWL_SOURCE_DIR "/tests/main/with-display.sh' 375x667 bash '" KWL_SOURCE_DIR
                            "/tests/main/drive-wallet.sh' '" KWL_PROGRAM "' '" + root + "' '" + prefix + "'");
  if (const char* keep = std::getenv("KWL_SCREENSHOT_DIR")) {
    for (const char* part : {".tab.png", ".bars.png", ".bought.png", ".failure.png"}) {
      if (!std::filesystem::exists(prefix + part)) continue;
      std::filesystem::copy_file(prefix + part, std::string(keep) + "/real_window_wallet" + part,
                                 std::filesystem::copy_options::overwrite_existing);
    }
  }
  ASSERT_EQ(driven.first, 0) << driven.second << foundation::readFile(root + ".kwl.out").valueOr("");

  // The server credited the package once and lists the purchase; the store finished it.
  const foundation::Value meAfter = call("readMe", foundation::Value::object(), me.sessionKey);
  EXPECT_EQ(at(meAfter, "data.me.n_bars"), before + 60);
  // The page drew the server's balance before the purchase and after it.
  const auto shown = [&](const std::string& when) -> std::int64_t {
    const std::string line = "drive: balance shown " + when + ": ";
    const auto at = driven.second.find(line);
    return at == std::string::npos ? -1 : std::atoll(driven.second.c_str() + at + line.size());
  };
  EXPECT_EQ(shown("before"), before) << driven.second;
  EXPECT_EQ(shown("after"), at(meAfter, "data.me.n_bars").get<std::int64_t>()) << driven.second;
  const foundation::Value purchases = call("getMyBarPurchases", foundation::Value::object(), me.sessionKey);
  const foundation::Value list = at(purchases, "data.bar_purchases");
  ASSERT_EQ(list.size(), 1u) << purchases.dump();
  EXPECT_EQ(list[0]["payment_method"], "iap");
  const auto queue = foundation::parseJson(foundation::readFile(root + "/Library/store-queue.json").valueOr("[]"));
  ASSERT_TRUE(queue.has_value());
  EXPECT_TRUE(queue->empty()) << queue->dump();
}

}  // namespace
}  // namespace kwltest
