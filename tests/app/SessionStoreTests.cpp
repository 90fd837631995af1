/*
 * Signs users in and out through the static functions of KWLUtility and checks what remains in
 * memory, in the plain preferences and in the files of a data root. The central tool is
 * relaunch(), which drops the process state but keeps the files, so a value seen after it must
 * have come from disk. Session key, tokens and cookies have to stay out of the plain preferences,
 * and the sign-out test searches the files for them afterwards. The later tests cover preferences,
 * the device identifier, host and token text, and the avatar's address and download.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Json.h"

#include "app/core/KWLCookieStorage.h"
#include "app/core/KWLPreferences.h"
#include "app/core/KWLUtility.h"
#include "app/core/UIDevice+KWLAdditions.h"
#include "models/app/KWLUser.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/ImageDecoder.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/FakeApiServer.h"

using foundation::UserDefaults;

namespace {
class SessionStoreTest : public kwltest::AppTest {
 protected:
  // Makes a user with a fixed avatar address, which the avatar address test expects as the start
  // of its result. Tests that need a user without a name or id build a bare KWLUser instead.
  static std::shared_ptr<KWLUser> user(std::int64_t id, const char* name, const char* bio = "bio") {
    auto u = std::make_shared<KWLUser>();
    u->setUserID(id);
    u->setUserName(std::string(name));
    u->setBio(std::string(bio));
    u->setAvatarURL(std::string("http://img.example/a.jpg"));
    return u;
  }
  // A relaunch: the files stay, the process state is new.
  void relaunch() {
    dataRoot().relaunch();
    // The session lives in static state, so it has to be reset together with the data root.
    // Otherwise values left in memory would answer, and the checks after a relaunch would say
    // nothing about the files.
    KWLUtility::resetForTesting();
  }
  // Whether the secret appears in any file of the data root, in clear or in Base64.
  void expectNowhereOnDisk(const std::string& secret) {
    EXPECT_TRUE(filesContaining(secret).empty()) << secret;
    // The device identifier test finds its value in a keychain file in Base64, so a search for the
    // clear text alone could pass while the secret is still stored.
    EXPECT_TRUE(filesContaining(foundation::base64Encode(secret)).empty()) << secret;
  }
  // The sign-out test repeats this value as a literal in its list of secrets, so the two have to
  // be changed together.
  const std::string sessionKey = "sk_3f9a1c2e7b5d4f60a1b2c3d4e5f60718";
};

TEST_F(SessionStoreTest, SignInSurvivesRelaunchAndKeepsSecretsOutOfPlainDefaults) {
  KWLUtility::loginSuccess(user(42, "小明"), sessionKey);
  KWLUtility::setCurrentUser(user(42, "小明"));
  EXPECT_TRUE(KWLUtility::hasLoggedIn());
  EXPECT_EQ(KWLUtility::currentUserId(), 42);

  // The session key is kept, but not in the plain preferences.
  EXPECT_FALSE(UserDefaults::standard().hasKey("session_key"));
  auto prefs = UserDefaults::standard().path();
  // Other files may hold the key; only the preferences file is ruled out.
  for (const auto& file : filesContaining(sessionKey)) EXPECT_NE(file, prefs);

  relaunch();
  // Nothing is restored by the relaunch itself. The session is back only after autoLoginBefore has
  // read it from storage.
  EXPECT_FALSE(KWLUtility::hasLoggedIn());
  EXPECT_EQ(KWLUtility::currentUser(), nullptr);
  EXPECT_TRUE(KWLUtility::autoLoginBefore());
  EXPECT_TRUE(KWLUtility::hasLoggedIn());
  EXPECT_EQ(KWLUtility::sessionKey(), sessionKey);
  // No current user until the server is asked again: the stored identity answers.
  EXPECT_EQ(KWLUtility::currentUserId(), 42);
  EXPECT_EQ(KWLUtility::currentUserName(), "小明");
}

TEST_F(SessionStoreTest, SignOutLeavesNoSecretInAnyFileOfTheDataRoot) {
  bool chatSignedOut = false;
  // The flag takes the handler's argument, so it turns true only if the handler ran and was asked
  // to unbind as well.
  KWLUtility::setChatLogoutHandler([&](bool unbind) { chatSignedOut = unbind; });
  KWLUtility::loginSuccess(user(7, "Amy"), sessionKey);
  KWLUtility::setCurrentUser(user(7, "Amy"));
  // Fills the remaining places where a secret can be kept, the OAuth tokens and the archived
  // cookies, so that sign-out has all of them to clear.
  KWLUtility::saveOAuth("weibo-token-9d8c7b6a", "5551234", "weibo-refresh-1a2b3c4d", "2030-01-01T00:00:00.000Z");
  KWLCookieStorage::sharedHTTPCookieStorage().setCookie({"sid", "cookie-secret-77aa88bb", "api.example", "/", std::nullopt});
  KWLUtility::saveCookies();
  UserDefaults::standard().setInteger(KWLLoginTypeKey, 2);
  // Proves that the search can find the key, in one form or the other, while it is stored. Without
  // this the checks after sign-out would also pass if the search found nothing at all.
  ASSERT_FALSE(filesContaining(foundation::base64Encode(sessionKey)).empty() &&
               filesContaining(sessionKey).empty());

  KWLUtility::logoutSuccess();
  EXPECT_TRUE(chatSignedOut);
  EXPECT_EQ(KWLUtility::currentUser(), nullptr);
  EXPECT_EQ(KWLUtility::currentUserId(), std::nullopt);
  EXPECT_EQ(KWLUtility::currentUserName(), std::nullopt);
  EXPECT_FALSE(KWLUtility::hasCookies());
  for (const char* secret : {"sk_3f9a1c2e7b5d4f60a1b2c3d4e5f60718", "weibo-token-9d8c7b6a", "weibo-refresh-1a2b3c4d",
                             "cookie-secret-77aa88bb"}) {
    expectNowhereOnDisk(secret);
  }
  // Clean files are not the whole rule: a new launch must also be unable to bring back the
  // session, the token or the cookies.
  relaunch();
  EXPECT_FALSE(KWLUtility::autoLoginBefore());
  EXPECT_EQ(KWLUtility::oAuthToken(), std::nullopt);
  EXPECT_FALSE(KWLUtility::loadCookies());
  // The non-secret state stays: the sign-in type.
  EXPECT_EQ(UserDefaults::standard().integer(KWLLoginTypeKey), 2);
}

TEST_F(SessionStoreTest, RestoringNeedsEveryPieceOfTheStoredSession) {
  // A row starts from a complete stored session, spoils one piece of it and says whether the rest
  // can still be restored. The row without a session key signs out, which removes the key, and
  // then writes the id and name back, so that the key is the only piece gone.
  struct Row {
    const char* name;
    std::function<void()> damage;
    bool restored;
  } rows[] = {
      {"whole", [] {}, true},
      {"no user id", [] { UserDefaults::standard().remove("user_id"); }, false},
      {"empty name", [] { UserDefaults::standard().setString("realname", ""); }, false},
      {"no name", [] { UserDefaults::standard().remove("realname"); }, false},
      {"no session key", [] { KWLUtility::logoutSuccess(); KWLUtility::saveOAuthUser(5, "x"); }, false},
      {"facebook without token", [] { UserDefaults::standard().setInteger(KWLLoginTypeKey, 5); }, false},
      {"weibo", [] { UserDefaults::standard().setInteger(KWLLoginTypeKey, 2); }, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    KWLUtility::loginSuccess(user(5, "x"), sessionKey);
    // The sign-in type survives sign-out, so it is removed by hand. Otherwise a 5 left by the
    // Facebook row could decide the result of a later row.
    UserDefaults::standard().remove(KWLLoginTypeKey);
    row.damage();
    // The damage is written straight to the defaults, so it is flushed to the file before the
    // relaunch reads that file again.
    ASSERT_TRUE(UserDefaults::standard().synchronize());
    relaunch();
    EXPECT_EQ(KWLUtility::loadLocalUser(), row.restored);
    EXPECT_EQ(KWLUtility::hasLoggedIn(), row.restored);
  }
  // A Facebook sign-in with a live SDK token is restored.
  KWLUtility::loginSuccess(user(5, "x"), sessionKey);
  UserDefaults::standard().setInteger(KWLLoginTypeKey, 5);
  ASSERT_TRUE(UserDefaults::standard().synchronize());
  relaunch();
  // Installed after the relaunch, which resets the process state. With type 5 the stored session
  // is accepted only when this check says that a token exists; the Facebook row above has none and
  // is refused.
  KWLUtility::setFacebookAccessTokenCheck([] { return true; });
  EXPECT_TRUE(KWLUtility::loadLocalUser());
}

TEST_F(SessionStoreTest, FacebookSessionWithoutTokenIsSignedOutAtLaunch) {
  KWLUtility::loginSuccess(user(5, "x"), sessionKey);
  UserDefaults::standard().setInteger(KWLLoginTypeKey, 5);
  ASSERT_TRUE(UserDefaults::standard().synchronize());
  relaunch();
  // The refusal also clears what was stored: the session key and the user id are gone afterwards,
  // so the next launch does not meet the same half-valid session.
  EXPECT_FALSE(KWLUtility::autoLoginBefore());
  EXPECT_EQ(KWLUtility::sessionKey(), std::nullopt);
  EXPECT_FALSE(UserDefaults::standard().hasKey("user_id"));
}

TEST_F(SessionStoreTest, CurrentUserRules) {
  KWLUtility::setCurrentUser(user(1, "a"));
  // Setting null is ignored and keeps the present user; it is not a way to sign out.
  KWLUtility::setCurrentUser(nullptr);
  ASSERT_NE(KWLUtility::currentUser(), nullptr);
  EXPECT_EQ(KWLUtility::currentUser()->userID(), 1);
  // Not signed in: no id or name even with a current user.
  EXPECT_EQ(KWLUtility::currentUserId(), std::nullopt);
  EXPECT_EQ(KWLUtility::currentUserName(), std::nullopt);

  // The stored id is now 9, but the current user's own id 1 takes precedence over it.
  KWLUtility::oAuthLoginSuccess(9, std::string("stored"));
  EXPECT_EQ(KWLUtility::currentUserId(), 1);
  // A current user without a name answers its missing name, not the stored one.
  auto nameless = std::make_shared<KWLUser>();
  KWLUtility::setCurrentUser(nameless);
  EXPECT_EQ(KWLUtility::currentUserName(), std::nullopt);
  // The id and the name follow different rules. A current user without an id falls back to the
  // stored 9, while one without a name does not fall back to "stored".
  EXPECT_EQ(KWLUtility::currentUserId(), 9);

  // saveUser does not change the current user.
  KWLUtility::saveUser(user(3, "c"));
  EXPECT_EQ(KWLUtility::currentUser(), nameless);
  EXPECT_EQ(UserDefaults::standard().string("realname"), "c");
  EXPECT_EQ(UserDefaults::standard().string("user_bio"), "bio");
  KWLUtility::clearUser();
  EXPECT_FALSE(UserDefaults::standard().hasKey("user_bio"));
}

TEST_F(SessionStoreTest, CookiesAreArchivedInTheKeychainAndRestored) {
  auto& jar = KWLCookieStorage::sharedHTTPCookieStorage();
  EXPECT_FALSE(KWLUtility::loadCookies());
  // One cookie has an expiry time and both flags set, the other has no expiry and a longer path,
  // so the archive has to keep optional fields as well as plain ones.
  KWLHTTPCookie a{"sid", "v1", "api.example", "/", 1.9e9, true, true};
  KWLHTTPCookie b{"lang", "en", "example", "/web", std::nullopt};
  jar.setCookie(a);
  jar.setCookie(b);
  EXPECT_TRUE(KWLUtility::hasCookies());
  // loginSucess takes only the user, unlike loginSuccess, which also takes a session key.
  KWLUtility::loginSucess(user(1, "a"));  // archives the cookies
  EXPECT_FALSE(UserDefaults::standard().hasKey("cookie"));

  // Clearing empties the jar but not the archive, so the cookies can still be loaded after the
  // relaunch, and in the order they were set.
  KWLUtility::clearCookies();
  EXPECT_FALSE(KWLUtility::hasCookies());
  relaunch();
  EXPECT_TRUE(KWLUtility::loadCookies());
  EXPECT_EQ(jar.cookies(), (std::vector<KWLHTTPCookie>{a, b}));
}

TEST_F(SessionStoreTest, OAuthTokensSurviveRelaunchUntilWeiboLogout) {
  KWLUtility::saveOAuth("t", "u", "r", "2030-01-01T00:00:00.000Z");
  relaunch();
  EXPECT_EQ(KWLUtility::oAuthToken(), "t");
  EXPECT_EQ(KWLUtility::oAuthUid(), "u");
  EXPECT_EQ(KWLUtility::oAuthRefreshToken(), "r");
  EXPECT_EQ(KWLUtility::oAuthExpiresDate(), "2030-01-01T00:00:00.000Z");
  // The values above survived the relaunch, yet none of their keys may appear in the plain
  // preferences, so they must be stored elsewhere.
  for (const char* key : {"kToken", "kUid", "kRefreshToken", "kExpiresDate"}) {
    EXPECT_FALSE(UserDefaults::standard().hasKey(key)) << key;
  }
  KWLUtility::weiboLogout();
  EXPECT_EQ(KWLUtility::oAuthToken(), std::nullopt);
  EXPECT_EQ(KWLUtility::oAuthExpiresDate(), std::nullopt);
}

TEST_F(SessionStoreTest, HostLabelAndDeviceTokenText) {
  // The label is the text before the first dot. A name without a dot is kept whole, and one that
  // starts with a dot gives an empty label.
  const std::pair<const char*, const char*> hosts[] = {
      {"bj1.api.example.com", "bj1"}, {"localhost", "localhost"}, {"", ""}, {".lead", ""}};
  for (const auto& [host, label] : hosts) {
    KWLUtility::setHost(host);
    EXPECT_EQ(KWLUtility::getHost(), label) << host;
  }
  // The angle brackets and the spaces are dropped and the digits stay in order, so a description
  // with no digits gives an empty text.
  EXPECT_EQ(KWLUtility::stringFromDeviceToken("<740f4707 bebcf74f 9b7c25d4 8e335894>"),
            "740f4707bebcf74f9b7c25d48e335894");
  EXPECT_EQ(KWLUtility::stringFromDeviceToken("<>"), "");
}

TEST_F(SessionStoreTest, FlagsStartAtTheirLaunchValues) {
  EXPECT_FALSE(KWLUtility::blockListUser());
  EXPECT_FALSE(KWLUtility::getLoginViewState());
  EXPECT_TRUE(KWLUtility::getReachable());
  EXPECT_FALSE(KWLUtility::getIsWiFi());
  // A host that was never set answers nullopt, which differs from the empty label that an empty
  // host gives.
  EXPECT_EQ(KWLUtility::getHost(), std::nullopt);
  KWLUtility::setBlackListState(true);
  KWLUtility::loginSuccess(user(1, "a"), sessionKey);
  KWLUtility::logoutSuccess();
  EXPECT_TRUE(KWLUtility::blockListUser());  // sign-out leaves it
}

TEST_F(SessionStoreTest, DeviceIdentifierIsStableAcrossRelaunchAndLivesInTheKeychain) {
  std::string id = kwl_uniqueIdentifier();
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(kwl_uniqueIdentifier(), id);
  relaunch();
  EXPECT_EQ(kwl_uniqueIdentifier(), id);
  // Exactly one file may hold the identifier, and its path has to name the keychain.
  auto files = filesContaining(foundation::base64Encode(id));
  ASSERT_EQ(files.size(), 1u);
  EXPECT_NE(files[0].find("Keychain"), std::string::npos);
}

TEST_F(SessionStoreTest, DeviceModelTests) {
  kwl_setPlatformString("iPhone4,1");
  EXPECT_TRUE(kwl_isIphone4OrIphone4S());
  EXPECT_FALSE(kwl_isIphone5Or5C());
  kwl_setPlatformString("iPhone5,3");
  EXPECT_TRUE(kwl_isIphone5Or5C());
  // Passing nullopt drops the text set above, and a platform text must still be available without
  // it.
  kwl_setPlatformString(std::nullopt);
  EXPECT_FALSE(kwl_platformString().empty());
}

TEST_F(SessionStoreTest, PreferencesAreWrittenAtOnceAndKeepAbsentApart) {
  auto& p = KWLPreferences::sharedInstance();
  EXPECT_FALSE(p.isTestModeEnabled());
  // The optional settings answer nullopt while nothing has been stored, so a caller can tell "not
  // set" from a stored zero. The test mode switch has no such third state and reads as off.
  EXPECT_EQ(p.KWLBatchLikeTimeIntervalKey(), std::nullopt);
  EXPECT_EQ(p.updateInfo(), std::nullopt);
  p.setTestModeEnabled(true);
  p.setKFirstPlayKey(4);
  p.setKWLBatchLikeTimeIntervalKey(2.5);
  p.setUpdateInfo(nlohmann::json{{"latest_version", "2.0"}, {"is_new_version_available", 1}});
  p.setKWLLastUpdateVersionKey("1.9");
  relaunch();  // nothing else synchronised: each write reached the file by itself
  EXPECT_TRUE(p.isTestModeEnabled());
  EXPECT_EQ(p.kFirstPlayKey(), 4);
  EXPECT_EQ(p.KWLBatchLikeTimeIntervalKey(), 2.5);
  EXPECT_EQ(foundation::textAt(*p.updateInfo(), "latest_version"), "2.0");
  EXPECT_EQ(p.KWLLastUpdateVersionKey(), "1.9");
  EXPECT_TRUE(UserDefaults::standard().hasKey("testModeEnabled"));
  // Setting nullopt removes the key from the file and does not write a default, which keeps the
  // absent state apart after a relaunch too.
  p.setKWLBatchLikeTimeIntervalKey(std::nullopt);
  EXPECT_FALSE(UserDefaults::standard().hasKey("KWLBatchLikeTimeIntervalKey"));
}

TEST_F(SessionStoreTest, AvatarAddressUsesTheImageServiceFormAtTwiceThePoints) {
  EXPECT_EQ(KWLUtility::currentUserAvatarURLWithSize(60, 60), std::nullopt);
  KWLUtility::setCurrentUser(user(1, "a"));
  // 60 points become 120 pixels in each direction, and the size request is appended to the user's
  // own address. Without a current user there is no address to extend.
  EXPECT_EQ(KWLUtility::currentUserAvatarURLWithSize(60, 60),
            "http://img.example/a.jpg?imageView2/1/w/120/h/120/format/jpg");
}

TEST_F(SessionStoreTest, AvatarComesFromTheMemoryCacheAfterAPrefetch) {
  net::DecodedImage red;
  red.width = red.height = 2;
  // Two by two pixels at four bytes each need 16 bytes.
  red.frames.push_back({std::vector<std::uint8_t>(16, 0xff), 0});
  auto png = net::encodePng(red);
  ASSERT_TRUE(png);
  kwltest::FakeApiServer server;
  // Answers every path with the same picture, so the download succeeds whatever is asked for, and
  // the address is checked afterwards. The reply reads png by reference, which works because png
  // is declared before the server and outlives it.
  server.setFallback([&](const kwltest::FakeRequest&) { return kwltest::FakeReply::text(*png, 200, "image/png"); });

  EXPECT_EQ(KWLUtility::currentUserAvatar(), nullptr);  // no user: the placeholder
  auto me = user(1, "a");
  me->setAvatarURL(server.url("/avatar/1.png"));
  KWLUtility::setCurrentUser(me);
  // A miss returns null at once and does not wait for the network; the download it starts fills
  // the cache for a later call.
  EXPECT_EQ(KWLUtility::currentUserAvatarWithSize(30, 30), nullptr);  // placeholder, prefetch starts
  std::shared_ptr<const net::DecodedImage> image;
  // Repeats the same call while events are processed, until the cache can answer it.
  ASSERT_TRUE(kwltest::pumpUntil([&] { return (image = KWLUtility::currentUserAvatarWithSize(30, 30)) != nullptr; }));
  EXPECT_EQ(image->width, 2);
  auto requests = server.requests();
  ASSERT_FALSE(requests.empty());
  // Only the first request is looked at, since the number of requests made during the polling is
  // not part of the rule. Its query asks for 60 pixels, twice the 30 points.
  EXPECT_EQ(requests[0].path, "/avatar/1.png");
  EXPECT_EQ(requests[0].query, "imageView2/1/w/60/h/60/format/jpg");
}

TEST_F(SessionStoreTest, KvsPathIsInTheDocumentsFolder) {
  EXPECT_EQ(KWLUtility::kvsPath(), dataRoot().path() + "/Documents/kvs.plist");
}
}  // namespace
