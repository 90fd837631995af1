#pragma once
// The sharing tests' fixture: the shell fixture with kwl-server (its social test accounts
// and fixed SMS code), the OAuth peer as every network's web origin, the local social SDKs
// configured from the same accounts, and the URLs the networks' apps open handed to the
// hub. Main thread.
#include <memory>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/services/LocalSocialSdk.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/KwlServerProcess.h"
#include "tests/support/OAuthPeer.h"

namespace kwltest {

inline constexpr const char* kWechatAppId = "wx0000000000000001";
inline constexpr const char* kWechatSecret = "00000000000000000000000000000001";

class SharingTest : public ShellTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The client's "social" section: each site's web origin and test account, plus `extra`
  // merged into the sites' entries (e.g. {"wechat": {"result": "cancel"}}).
  void configureSocial(const foundation::Value& extra = foundation::Value::object());
  // A new phone user signed in on kwl-server, the session kept as the app would; its id.
  std::int64_t signIn(const std::string& lineNumber = "13912340000");
  // Rows of the server's database for a query (opened read-only).
  std::vector<std::vector<std::string>> serverRows(const std::string& sql);

  std::unique_ptr<KwlServerProcess> backEnd;
  std::unique_ptr<OAuthPeer> peer;
  std::shared_ptr<services::LocalSocialSdk> localWechat, localWeibo, localFacebook, localTwitter;
  std::string serverFolder;
};

}  // namespace kwltest
