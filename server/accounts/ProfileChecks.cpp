/*
 * Decides whether a new station number, nickname or link may be saved, returning a ready error
 * reply or nullopt. The first two compare the value with the stored user, so that saving an
 * unchanged one passes; the link is judged by its text alone. Nothing is written here, so the
 * caller has to store the accepted value itself.
 */
#include "server/accounts/ProfileChecks.h"

#include "server/core/Database.h"
#include "server/core/ServerContext.h"
#include "server/core/UserStore.h"

namespace kwlserver {
namespace {
// The prefix must be given in lower case, since only the text's letters are folded.
bool startsWithNoCase(const std::string& text, const char* prefix) {
  std::size_t i = 0;
  for (; prefix[i]; ++i) {
    if (i >= text.size()) return false;
    char ch = text[i];
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    if (ch != prefix[i]) return false;
  }
  return true;
}
}  // namespace

std::optional<ApiReply> ProfileChecks::slugRefusal(ServerContext& server, std::int64_t userId, const std::string& slug) {
  bool wellFormed = slug.size() >= 4 && slug.size() <= 25;
  for (char ch : slug) wellFormed = wellFormed && ((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9'));
  if (!wellFormed) return ApiReply::error(400, "bad_slug", "直播台号只能包含4-25个小写英文字母和阿拉伯数字");
  const auto me = server.users.find(userId);
  // A user who already has a number is answered here, without the search for other owners.
  if (me && me->slug && !me->slug->empty()) {
    if (*me->slug == slug) return std::nullopt;
    return ApiReply::error(400, "slug_fixed", "直播台号设置后不可修改");
  }
  // Leaving out the user's own row keeps the count to other people's use of the number.
  if (server.db.queryInteger("SELECT COUNT(*) FROM users WHERE slug = ? AND id != ?", {slug, userId}) > 0) {
    return ApiReply::error(400, "slug_taken", "这个直播台号已被使用");
  }
  return std::nullopt;
}

std::optional<ApiReply> ProfileChecks::nameRefusal(ServerContext& server, std::int64_t userId, const std::string& name,
                                                   std::int64_t nowMs) {
  const auto me = server.users.find(userId);
  if (!me || me->username == name) return std::nullopt;
  const auto changed = server.users.usernameChangedMs(userId);
  // A user with no recorded change may rename at once. The limit ends exactly at the interval: one
  // millisecond less is refused, 182 full days are accepted.
  if (changed && nowMs - *changed < kNameChangeIntervalMs) {
    return ApiReply::error(400, "name_fixed", "昵称6个月才能改一次");
  }
  return std::nullopt;
}

std::optional<ApiReply> ProfileChecks::linkRefusal(const std::string& link) {
  if (link.empty()) return std::nullopt;
  if (link.size() > 1024) return ApiReply::error(400, "bad_link", "个人链接太长");
  // The bytes are read as unsigned, because as negative chars the bytes of UTF-8 text would fall
  // below 0x20 and be refused.
  for (unsigned char ch : link) {
    if (ch <= 0x20 || ch == 0x7f) return ApiReply::error(400, "bad_link", "个人链接不能包含空格");
  }
  std::size_t hostStart = 0;
  if (startsWithNoCase(link, "http://")) {
    hostStart = 7;
  } else if (startsWithNoCase(link, "https://")) {
    hostStart = 8;
  } else {
    return ApiReply::error(400, "bad_link", "个人链接需以http://或https://开头");
  }
  const std::size_t hostEnd = link.find_first_of("/?#", hostStart);
  const std::string host = link.substr(hostStart, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart);
  // A scheme inside the host ("http://https://…") or no host at all is not an address.
  if (host.empty() || host.find(':') == 0 || host.find('.') == std::string::npos) {
    return ApiReply::error(400, "bad_link", "个人链接不是有效的网址");
  }
  return std::nullopt;
}

}  // namespace kwlserver
