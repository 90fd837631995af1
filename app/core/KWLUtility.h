#pragma once
// Class operations used everywhere: who is signed in and the stored session, the app
// language and text look-up, number, duration and date formats, image-service URL
// forms and the calling-code list.
//
// Threads: the session operations and the formats run on the main queue; the
// in-memory session values may be read from any thread (they are atomics or locked).
// Look-ups and formats are safe from any thread.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/ChineseString.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Value.h"

class KWLShareContent;
class KWLShareKvs;
class KWLUser;
namespace net {
struct DecodedImage;
}
namespace ui {
class AttributedString;
struct Color;
struct Font;
struct Rect;
enum class TextAlignment : std::uint8_t;
}  // namespace ui

// User-defaults keys that other parts write and the session store and texts read.
inline constexpr const char* KWLLoginTypeKey = "KWLLoginTypeKey";
inline constexpr const char* KWLLanguageSettingsKey = "KWLLanguageSettingsKey";
// Posted by the settings after they store a new app language.
inline constexpr const char* KWLChangeLanguageNotification = "KWLChangeLanguageNotification";

class KWLUtility {
 public:
  // ---- User defaults (none of the three synchronises).
  static std::optional<foundation::Value> getObject(std::string_view key);
  // nullopt (or a JSON null) removes the key.
  static void setObject(std::optional<foundation::Value> value, std::string_view key);
  static void removeObject(std::string_view key);

  // ---- Session. Secrets (session key, OAuth tokens, archived cookies) live in the
  // keychain, never in the plain defaults, and are all removed by logoutSuccess.
  static void loginSuccess(const std::shared_ptr<KWLUser>& user, std::string_view sessionKey);
  static void loginSucess(const std::shared_ptr<KWLUser>& user);
  static void oAuthLoginSuccess(std::optional<std::int64_t> userID, std::optional<std::string> name);
  static void saveUser(const std::shared_ptr<KWLUser>& user);
  static void saveOAuthUser(std::optional<std::int64_t> userID, std::optional<std::string> name);
  static void clearUser();
  static void logoutSuccess();
  // Whether a stored session (user id, name, session key) was restored.
  static bool loadLocalUser();
  static bool autoLoginBefore();
  // A null user is ignored; only logoutSuccess clears the current user.
  static void setCurrentUser(std::shared_ptr<KWLUser> user);
  static std::shared_ptr<KWLUser> currentUser();
  static std::optional<std::int64_t> currentUserId();
  static std::optional<std::string> currentUserName();
  static bool hasLoggedIn();
  // The stored session key (the API client adds it to every request).
  static std::optional<std::string> sessionKey();

  // The current user's avatar address in the image-service form for a size in points.
  static std::optional<std::string> currentUserAvatarURLWithSize(double width, double height);
  // The avatar from the image memory cache; nullptr means "show the default avatar
  // placeholder" and starts a prefetch so that a later call finds it.
  static std::shared_ptr<const net::DecodedImage> currentUserAvatar();
  static std::shared_ptr<const net::DecodedImage> currentUserAvatarWithSize(double width, double height);

  // ---- Process-wide flags (reset at launch).
  static void setBlackListState(bool blacklisted);
  static bool blockListUser();
  static void setLoginViewState(bool showing);
  static bool getLoginViewState();
  static void setReachable(bool reachable);
  static bool getReachable();
  static void setIsWiFi(bool wifi);
  static bool getIsWiFi();
  // Keeps the part of the host name before its first full stop.
  static void setHost(std::string_view host);
  static std::optional<std::string> getHost();

  // ---- Cookies of the shared cookie store, archived in the keychain.
  static bool hasCookies();
  static void saveCookies();
  static bool loadCookies();
  static void clearCookies();

  // ---- OAuth tokens of a social-network sign-in (keychain).
  static void saveOAuth(std::optional<std::string> token, std::optional<std::string> uid,
                        std::optional<std::string> refreshToken, std::optional<std::string> expiresDate);
  static void weiboLogout();
  static std::optional<std::string> oAuthToken();
  static std::optional<std::string> oAuthUid();
  static std::optional<std::string> oAuthRefreshToken();
  static std::optional<std::string> oAuthExpiresDate();

  static void saveUpdateRemoteNotification(bool receive);
  // The push device token's description without "<", ">" at the ends and without spaces.
  static std::string stringFromDeviceToken(std::string_view description);
  // Documents/kvs.plist of the data root.
  static std::string kvsPath();

  // Hooks that later layers install at start-up: the chat hub's sign-out (called with
  // true by logoutSuccess) and the Facebook SDK's "has a current access token".
  static void setChatLogoutHandler(std::function<void(bool unbind)> handler);
  static void setFacebookAccessTokenCheck(std::function<bool()> hasToken);
  // Back to the state of a fresh launch: in-memory values and hooks (tests).
  static void resetForTesting();

  // ---- Texts and languages.
  // The text in the app language; a text missing from the table comes back as written.
  static std::string KWLLocalizedString(std::string_view text);
  static bool checkLanguageHans();
  static bool checkLanguageHant();
  static bool checkLanguageEN();
  // Language code to display name.
  static std::map<std::string, std::string> getLanguages();

  // ---- Number formats. Values of the wrong type count as 0.
  static std::string numberConversion(std::int64_t n);
  static std::string numberConversion(const foundation::Value& n);
  static std::string humanReadableCount(std::int64_t n);
  static std::string alterNumber(std::int64_t n);
  static std::string alterNumber(std::optional<std::int64_t> n);
  static std::string alterNumber(const foundation::Value& n);

  // ---- Durations in seconds; nothing gives the empty text.
  static std::string durationWithNumber(std::int64_t seconds);
  static std::string durationWithNumber(std::optional<std::int64_t> seconds);
  static std::string durationWithNumber(const foundation::Value& seconds);
  // The same text in `font`, with its unit word in the theme's regular font of 10 points
  // (main queue; include platform/ui/AttributedString.h to use it).
  static ui::AttributedString durationWithNumber(std::optional<std::int64_t> seconds, const ui::Font& font);

  // ---- Share texts: the link, title, image and description of a share of this type,
  // from the server's texts per network: type 6 Twitter's, 5 Facebook's, 2 only Weibo's
  // description and image, any other type WeChat's. No texts give an empty content.
  static std::shared_ptr<KWLShareContent> getShareContentWithType(long type, const std::shared_ptr<KWLShareKvs>& kvs);

  // ---- Relative times against the clock's wall time.
  // nullopt for 30 days or more.
  static std::optional<std::string> timeIntervalFromDate(foundation::WallTime date);
  static std::string relativeStringFromDate(foundation::WallTime date);
  // Hours ("5H") or minutes ("12m") since a server date text; an unreadable text counts as now.
  static std::string hourWithDateString(std::optional<std::string_view> serverDate);

  // ---- Dates in the device's time zone.
  static std::optional<foundation::WallTime> dateFromString(std::string_view text);  // "yyyy-MM-dd HH:mm:ss"
  static std::string stringByDate(foundation::WallTime date);                        // "yyyy-MM-dd HH:mm:ss"
  static std::string stringFromDate(foundation::WallTime date);                      // "yyyy年MM月dd日 HH:mm"
  // The date's time of day in the device locale's short time style.
  static std::string relativeDateStringFromDate(foundation::WallTime date);

  // ---- Image-service forms (nullopt when the text is not a valid URL).
  static std::optional<std::string> imageURL(std::string_view address, int mode, int width, int height,
                                             std::optional<std::string_view> format);
  static std::optional<std::string> imageURL(std::string_view address, int mode, int width, int height);
  static std::optional<std::string> blurImageURL(std::string_view address, int width, int height, int blurRadius,
                                                 int blurSigma);

  // ---- Calling codes. Entries are dictionaries {"country": name, "code": digits}.
  static foundation::Value getCountryCodes();
  static std::vector<ChineseString> getSortChineseArrar(const foundation::Value& entries);
  // Lists of entries whose sort keys share the first letter, in list order.
  static foundation::Value groupingWithSortedArray(const std::vector<ChineseString>& sorted);
  static std::vector<std::string> indexArray(const std::vector<ChineseString>& sorted);
  static void getSortedCountryCode(
      const std::function<void(const foundation::Value& groups, const std::vector<std::string>& index)>& block);
  // ISO 3166-1 alpha-2 region to calling code (E.164, without "+").
  static const std::map<std::string, std::string>& getCodesDictionary();
  // The calling-code entry of the device's region, nullopt when there is none.
  static std::optional<foundation::Value> getLocaleCountryCode();
  // The digits of the text, in order.
  static std::string filterNumber(std::string_view text);

  // ---- The name or bio line of cards and cells (main queue; include
  // platform/ui/AttributedString.h to use it). With isName and a name: the name and a space.
  // Otherwise a bio that is not blank: the bio and a space, then the confirmed badge with
  // the bounds for a "vip" or "vvip" user. Else (or for no user) nullopt. Line height fixed
  // to lineHeight, truncation in the middle.
  static std::optional<ui::AttributedString> getLabelAttributedText(const std::shared_ptr<KWLUser>& user,
                                                                    double lineHeight, const ui::Font& font,
                                                                    const ui::Color& textColor,
                                                                    const ui::Rect& attachmentBounds,
                                                                    ui::TextAlignment alignment, bool isName);
  // A line of text followed by a named image (main queue): the text (none and "0" count as
  // empty) and a space in the font and colour, line height fixed to lineHeight, the
  // alignment, truncation in the middle; then the image as an attachment with the bounds.
  static ui::AttributedString attributedText(const std::optional<std::string>& text, double lineHeight,
                                             const ui::Font& font, const ui::Color& textColor,
                                             const ui::Rect& attachmentBounds, ui::TextAlignment alignment,
                                             std::string_view imageName);
};

// The text in the app language (KWLUtility::KWLLocalizedString).
inline std::string KWLLocalizedString(std::string_view text) { return KWLUtility::KWLLocalizedString(text); }
