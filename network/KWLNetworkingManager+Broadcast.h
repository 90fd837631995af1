#pragma once
// The server's operations on live broadcasts: the broadcaster's life cycle (check, create,
// update, start, resume, ping, stop), the viewer's join, read, like, comment and leave, the
// room administrators' flag, warn and stop, share reports, and the pages of the live feeds.
//
// Each returns a cold signal of one signed POST that yields one value and completes, or
// fails with the API client's error after its 401 rule (see KWLNetworkingManager+User.h
// for the shared rules: absent identifiers go as JSON null, list calls page with the next
// URL, missing members give empty values). "The reply pair" is the decoded reply with its
// HTTP response, unchanged.
//
// Threads: main queue only; values arrive there.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/net/HttpResponse.h"
#include "platform/rx/Signal.h"

class KWLBroadcast;
class KWLUser;
class KWLTag;
class KWLAccAuthenticationModel;

using KWLBroadcastList = std::vector<std::shared_ptr<KWLBroadcast>>;
// (data.broadcast, data.top_sponsors, data.week_top_sponsors)
using KWLBroadcastTuple =
    std::tuple<std::shared_ptr<KWLBroadcast>, std::vector<std::shared_ptr<KWLUser>>, std::vector<std::shared_ptr<KWLUser>>>;
// (data.broadcast, publishing user name, publishing password, data.push_url, data.gopro_readme_url);
// name and password are the first two ":"-separated parts of data.credential, or two empty
// texts when it has fewer.
using KWLBroadcastCreation = std::tuple<std::shared_ptr<KWLBroadcast>, std::string, std::string, std::string, std::string>;
// (next URL, data.broadcasts, data.recent_broadcasters, data.tags)
using KWLLiveFeedPage = std::tuple<std::string, KWLBroadcastList, std::vector<std::shared_ptr<KWLUser>>,
                                   std::vector<std::shared_ptr<KWLTag>>>;
// The feed page followed by data.tips as sent.
using KWLRecommendedFeedPage = std::tuple<std::string, KWLBroadcastList, std::vector<std::shared_ptr<KWLUser>>,
                                          std::vector<std::shared_ptr<KWLTag>>, foundation::Value>;
// (next URL, data.tag, data.broadcasts, data.offline_users)
using KWLLabelFeedPage =
    std::tuple<std::string, std::shared_ptr<KWLTag>, KWLBroadcastList, std::vector<std::shared_ptr<KWLUser>>>;

class KWLNetworkingManagerBroadcast {
 public:
  using BroadcastID = std::optional<std::int64_t>;
  using NextURL = std::optional<std::string>;

  // The verifications broadcasting requires, built from data.
  static rx::Signal<std::shared_ptr<KWLAccAuthenticationModel>> checkStartBroadcastPermission();
  // The caller's dictionary (the CDN report of the last broadcast among it).
  static rx::Signal<KWLBroadcastCreation> createBroadcast(const foundation::Value& parameters);
  static rx::Signal<std::shared_ptr<KWLBroadcast>> updateBroadcastWithParameters(const foundation::Value& parameters);
  static rx::Signal<net::HttpReply> startBroadcastByID(BroadcastID broadcastID);
  static rx::Signal<net::HttpReply> resumeBroadcastByID(BroadcastID broadcastID);
  // Every entry of the recorder's statistics at the top level of the body, plus "broadcast_id".
  static rx::Signal<net::HttpReply> pingBroadcastByID(BroadcastID broadcastID, const foundation::Value& recorderInfo);
  static rx::Signal<std::shared_ptr<KWLBroadcast>> stopBroadcastByID(BroadcastID broadcastID);
  static rx::Signal<std::shared_ptr<KWLBroadcast>> stopBroadcastByID(BroadcastID broadcastID, bool block);
  static rx::Signal<std::shared_ptr<KWLBroadcast>> flagBroadcastByID(std::int64_t broadcastID);
  static rx::Signal<std::shared_ptr<KWLBroadcast>> warnBroadcastByID(BroadcastID broadcastID);
  static rx::Signal<KWLBroadcastTuple> readBroadcastByID(BroadcastID broadcastID);
  // The user's current broadcast.
  static rx::Signal<KWLBroadcastTuple> readBroadcastByUserID(std::optional<std::int64_t> userID);
  static rx::Signal<bool> joinBroadcastByID(std::int64_t broadcastID);
  // "color_no" is sent as given; "n_likes" as an integer.
  static rx::Signal<net::HttpReply> batchLikeBroadcastByID(BroadcastID broadcastID, const foundation::Value& colorNumber,
                                                           std::int64_t count);
  static rx::Signal<net::HttpReply> sendCommentToBroadcastByID(BroadcastID broadcastID,
                                                               const std::optional<std::string>& text,
                                                               const foundation::Value& type);
  // The playback statistics. Sent once every join of the same broadcast sent before it has
  // its answer, so that the server never hears the leave of a viewing before its join.
  static rx::Signal<net::HttpReply> leaveBroadcastWithParametes(const foundation::Value& parameters);
  // Forgets the joins on their way and drops the leaves waiting for them (between tests).
  static void resetForTesting();
  static rx::Signal<bool> shareBroadcastWithBroadcastID(std::int64_t broadcastID);
  static rx::Signal<bool> shareBroadcastCallbackWithBroadcastID(BroadcastID broadcastID, const foundation::Value& target);
  static rx::Signal<bool> snapshotBroadcastCallbackWithBroadcastID(std::int64_t broadcastID);

  // Feeds.
  static rx::Signal<KWLLiveFeedPage> fetchRecentLivesSignalWithNextURLPath(const NextURL& nextURLPath);
  static rx::Signal<KWLLiveFeedPage> fetchHotLivesSignalWithNextURLPath(const NextURL& nextURLPath);
  static rx::Signal<KWLRecommendedFeedPage> fetchHotLivesRecommendedSignalWithNextURLPath(const NextURL& nextURLPath);
  static rx::Signal<KWLLiveFeedPage> fetchFollowingLivesSignalWithLatitude(double latitude, double longtitude,
                                                                          const NextURL& nextURLPath);
  static rx::Signal<KWLLiveFeedPage> fetchNearbyLivesWithLatitude(double latitude, double longitude,
                                                                  const NextURL& nextURLPath);
  static rx::Signal<KWLLabelFeedPage> fetchBroadcastsByUserTagID(std::optional<std::int64_t> tagID,
                                                                 const NextURL& nextURLPath);
  static rx::Signal<KWLLiveFeedPage> kwl_fetchLivesSignalWithPath(std::string_view path, const NextURL& nextURLPath,
                                                                  const foundation::Value& parameters);
  static rx::Signal<KWLRecommendedFeedPage> kwl_fetchRecommendLivesSignalWithPath(std::string_view path,
                                                                                  const NextURL& nextURLPath,
                                                                                  const foundation::Value& parameters);

  // The user name and password of a publishing credential "name:password[:…]"; two empty
  // texts when it has fewer than two parts.
  static std::pair<std::string, std::string> splitCredential(const std::string& credential);
};
