/*
 * Serves four OAuth and status routes from one shared service: each handler parses the form text,
 * asks the service and turns its reply into a FakeReply.
 */
#include "tests/support/OAuthPeer.h"

namespace kwltest {

namespace {
FakeReply toFake(const kwlserver::OAuthPeerReply& reply) {
  // Only an exact "text/plain" goes out as text; every other content type becomes JSON.
  if (reply.contentType == "text/plain") return FakeReply::text(reply.body, reply.status);
  return FakeReply::json(reply.body, reply.status);
}
}  // namespace

OAuthPeer::OAuthPeer(std::string wechatAppId, std::string wechatSecret)
    : service_(std::map<std::string, std::string>{{std::move(wechatAppId), std::move(wechatSecret)}}) {
  // The handlers capture this, so the object must stay where it was constructed.
  server.route("/sns/oauth2/access_token",
               [this](const FakeRequest& r) { return toFake(service_.wechatToken(parseForm(r.query))); });
  server.route("/sns/userinfo", [this](const FakeRequest& r) { return toFake(service_.wechatUser(parseForm(r.query))); });
  server.route("/oauth2/access_token",
               [this](const FakeRequest& r) { return toFake(service_.weiboRenewal(parseForm(r.body))); });
  server.route("/2/statuses/share.json",
               [this](const FakeRequest& r) { return toFake(service_.weiboStatus(parseForm(r.body))); });
}

}  // namespace kwltest
