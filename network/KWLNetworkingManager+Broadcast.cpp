#include "network/KWLNetworkingManager+Broadcast.h"

#include "models/account/KWLAccAuthenticationModel.h"
#include "models/app/KWLBroadcast.h"
#include "models/app/KWLUser.h"
#include "models/discovery/KWLTag.h"
#include "network/KWLFeatureCall.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <vector>

using foundation::Value;
using namespace kwl_feature;
using Self = KWLNetworkingManagerBroadcast;

namespace {

Value broadcastIDBody(Self::BroadcastID id) { return Value{{"broadcast_id", safeObject(id)}}; }
Value asSent(const Value& value) { return value.is_discarded() ? Value() : value; }

rx::Signal<KWLBroadcastTuple> broadcastTuple(std::string_view path, const Value& parameters) {
  return post(path, parameters).map([](const net::HttpReply& r) {
    return KWLBroadcastTuple(modelAt<KWLBroadcast>(r, "data.broadcast"), modelsAt<KWLUser>(r, "data.top_sponsors"),
                             modelsAt<KWLUser>(r, "data.week_top_sponsors"));
  });
}

rx::Signal<std::shared_ptr<KWLBroadcast>> broadcastModel(std::string_view path, const Value& parameters) {
  return model<KWLBroadcast>(path, parameters, "data.broadcast");
}

KWLLiveFeedPage feedPage(const net::HttpReply& r) {
  return KWLLiveFeedPage(nextURL(r), modelsAt<KWLBroadcast>(r, "data.broadcasts"),
                         modelsAt<KWLUser>(r, "data.recent_broadcasters"), modelsAt<KWLTag>(r, "data.tags"));
}

// The joins of each broadcast on their way, and the leaves waiting for them. A join and a
// leave go on connections of their own, so a leave sent while its join is unanswered may
// reach the server first: refused there as the leave of no viewing, and the join landing
// after it leaves the viewing open for good. A leave is therefore sent once every join of
// its broadcast sent before it has its answer (or its failure); joins sent after it do not
// hold it.
class JoinsInFlight {
 public:
  static JoinsInFlight& shared() {
    static JoinsInFlight* joins = new JoinsInFlight;  // outlives every request
    return *joins;
  }
  // The join's number, for ended().
  std::uint64_t started(std::int64_t id) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::uint64_t join = ++lastJoin_;
    joins_[id].running.insert(join);
    return join;
  }
  void ended(std::int64_t id, std::uint64_t join) {
    std::vector<std::function<void()>> ready;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = joins_.find(id);
      if (it == joins_.end()) return;
      auto& joins = it->second;
      joins.running.erase(join);
      // A leave goes once no join sent before it runs.
      const std::uint64_t oldest = joins.running.empty() ? UINT64_MAX : *joins.running.begin();
      std::erase_if(joins.leaves, [&](Leave& leave) {
        if (leave.after >= oldest) return false;
        ready.push_back(std::move(leave.send));
        return true;
      });
      if (joins.running.empty() && joins.leaves.empty()) joins_.erase(it);
    }
    for (auto& send : ready) send();
  }
  // Runs `send` now when no join of `id` is on its way, else once those sent before now end.
  void whenJoined(std::int64_t id, std::function<void()> send) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = joins_.find(id);
      if (it != joins_.end() && !it->second.running.empty()) {
        it->second.leaves.push_back({lastJoin_, std::move(send)});
        return;
      }
    }
    send();
  }
  // Forgets every join and drops the leaves waiting (a test's end: its server is gone).
  void reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    joins_.clear();
  }

 private:
  struct Leave {
    std::uint64_t after = 0;  // the last join sent before it
    std::function<void()> send;
  };
  struct Joins {
    std::set<std::uint64_t> running;
    std::vector<Leave> leaves;
  };
  std::mutex mutex_;
  std::uint64_t lastJoin_ = 0;
  std::map<std::int64_t, Joins> joins_;
};

Value location(double latitude, double longitude) {
  return Value{{"location_latitude", latitude}, {"location_longitude", longitude}};
}

}  // namespace

std::pair<std::string, std::string> Self::splitCredential(const std::string& credential) {
  const auto first = credential.find(':');
  if (first == std::string::npos) return {};
  const auto second = credential.find(':', first + 1);
  return {credential.substr(0, first),
          credential.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1)};
}

rx::Signal<std::shared_ptr<KWLAccAuthenticationModel>> Self::checkStartBroadcastPermission() {
  return model<KWLAccAuthenticationModel>("/api/v4/checkBroadcast", nullptr, "data");
}

rx::Signal<KWLBroadcastCreation> Self::createBroadcast(const Value& parameters) {
  return post("/api/v4/createBroadcast", parameters).map([](const net::HttpReply& r) {
    auto [name, password] = splitCredential(textAt(r, "data.credential"));
    return KWLBroadcastCreation(modelAt<KWLBroadcast>(r, "data.broadcast"), std::move(name), std::move(password),
                                textAt(r, "data.push_url"), textAt(r, "data.gopro_readme_url"));
  });
}

rx::Signal<std::shared_ptr<KWLBroadcast>> Self::updateBroadcastWithParameters(const Value& parameters) {
  return broadcastModel("/api/v4/updateBroadcast", parameters);
}

rx::Signal<net::HttpReply> Self::startBroadcastByID(BroadcastID id) {
  return post("/api/v4/startBroadcast", broadcastIDBody(id));
}

rx::Signal<net::HttpReply> Self::resumeBroadcastByID(BroadcastID id) {
  return post("/api/v4/resumeBroadcast", broadcastIDBody(id));
}

rx::Signal<net::HttpReply> Self::pingBroadcastByID(BroadcastID id, const Value& recorderInfo) {
  return post("/api/v4/pingBroadcast", merged(recorderInfo, broadcastIDBody(id)));
}

rx::Signal<std::shared_ptr<KWLBroadcast>> Self::stopBroadcastByID(BroadcastID id) {
  return broadcastModel("/api/v4/stopBroadcast", broadcastIDBody(id));
}

rx::Signal<std::shared_ptr<KWLBroadcast>> Self::stopBroadcastByID(BroadcastID id, bool block) {
  return broadcastModel("/api/v4/stopBroadcast", Value{{"broadcast_id", safeObject(id)}, {"blacklist_user", block}});
}

rx::Signal<std::shared_ptr<KWLBroadcast>> Self::flagBroadcastByID(std::int64_t id) {
  return broadcastModel("/api/v4/flagBroadcast", Value{{"broadcast_id", id}});
}

rx::Signal<std::shared_ptr<KWLBroadcast>> Self::warnBroadcastByID(BroadcastID id) {
  return broadcastModel("/api/v4/warnBroadcast", broadcastIDBody(id));
}

rx::Signal<KWLBroadcastTuple> Self::readBroadcastByID(BroadcastID id) {
  return broadcastTuple("/api/v4/readBroadcast", broadcastIDBody(id));
}

rx::Signal<KWLBroadcastTuple> Self::readBroadcastByUserID(std::optional<std::int64_t> userID) {
  return broadcastTuple("/api/v4/readBroadcastByUser", Value{{"user_id", safeObject(userID)}});
}

rx::Signal<bool> Self::joinBroadcastByID(std::int64_t id) {
  auto request = acknowledged("/api/v4/joinBroadcast", Value{{"broadcast_id", id}});
  return rx::Signal<bool>::create([request, id](const std::shared_ptr<rx::Observer<bool>>& o) -> rx::DisposablePtr {
    const std::uint64_t join = JoinsInFlight::shared().started(id);
    // The request runs to its answer even when its subscriber lets go: a leave may wait for it.
    request.subscribe([o](bool acknowledged) { o->sendNext(acknowledged); },
                      [o, id, join](const rx::Error& error) {
                        JoinsInFlight::shared().ended(id, join);
                        o->sendError(error);
                      },
                      [o, id, join] {
                        JoinsInFlight::shared().ended(id, join);
                        o->sendCompleted();
                      });
    return rx::Disposable::empty();
  });
}

rx::Signal<net::HttpReply> Self::batchLikeBroadcastByID(BroadcastID id, const Value& colorNumber, std::int64_t count) {
  return post("/api/v4/likeBroadcast",
              Value{{"broadcast_id", safeObject(id)}, {"color_no", asSent(colorNumber)}, {"n_likes", count}});
}

rx::Signal<net::HttpReply> Self::sendCommentToBroadcastByID(BroadcastID id, const std::optional<std::string>& text,
                                                            const Value& type) {
  return post("/api/v4/commentOnBroadcast",
              Value{{"broadcast_id", safeObject(id)}, {"body", safeObject(text)}, {"type", asSent(type)}});
}

rx::Signal<net::HttpReply> Self::leaveBroadcastWithParametes(const Value& parameters) {
  const auto id = parameters.is_object() ? parameters.find("broadcast_id") : parameters.end();
  if (!parameters.is_object() || id == parameters.end() || !id->is_number_integer()) {
    return post("/api/v4/leaveBroadcast", parameters);
  }
  return rx::Signal<net::HttpReply>::create(
      [parameters, id = id->get<std::int64_t>()](const std::shared_ptr<rx::Observer<net::HttpReply>>& o) {
        auto sending = std::make_shared<rx::SerialDisposable>();
        JoinsInFlight::shared().whenJoined(
            id, [parameters, o, sending] { sending->set(post("/api/v4/leaveBroadcast", parameters).forwardTo(o)); });
        return rx::DisposablePtr(sending);
      });
}

void Self::resetForTesting() { JoinsInFlight::shared().reset(); }

rx::Signal<bool> Self::shareBroadcastWithBroadcastID(std::int64_t id) {
  return acknowledged("/api/v4/shareBroadcast", Value{{"broadcast_id", id}});
}

rx::Signal<bool> Self::shareBroadcastCallbackWithBroadcastID(BroadcastID id, const Value& target) {
  return acknowledged("/api/v4/shareBroadcastCallback",
                      Value{{"broadcast_id", safeObject(id)}, {"target", asSent(target)}});
}

rx::Signal<bool> Self::snapshotBroadcastCallbackWithBroadcastID(std::int64_t id) {
  return acknowledged("/api/v4/snapshotBroadcastCallback", Value{{"broadcast_id", id}});
}

rx::Signal<KWLLiveFeedPage> Self::fetchRecentLivesSignalWithNextURLPath(const NextURL& next) {
  return kwl_fetchLivesSignalWithPath("/api/v4/getRecentBroadcasts", next, nullptr);
}

rx::Signal<KWLLiveFeedPage> Self::fetchHotLivesSignalWithNextURLPath(const NextURL& next) {
  return kwl_fetchLivesSignalWithPath("/api/v4/getPopularBroadcasts", next, nullptr);
}

rx::Signal<KWLRecommendedFeedPage> Self::fetchHotLivesRecommendedSignalWithNextURLPath(const NextURL& next) {
  return kwl_fetchRecommendLivesSignalWithPath("/api/v4/getRecommendedBroadcasts", next, nullptr);
}

rx::Signal<KWLLiveFeedPage> Self::fetchFollowingLivesSignalWithLatitude(double latitude, double longtitude,
                                                                       const NextURL& next) {
  return kwl_fetchLivesSignalWithPath("/api/v4/getFollowingBroadcasts", next, location(latitude, longtitude));
}

rx::Signal<KWLLiveFeedPage> Self::fetchNearbyLivesWithLatitude(double latitude, double longitude, const NextURL& next) {
  return kwl_fetchLivesSignalWithPath("/api/v4/getNearbyBroadcasts", next, location(latitude, longitude));
}

rx::Signal<KWLLabelFeedPage> Self::fetchBroadcastsByUserTagID(std::optional<std::int64_t> tagID, const NextURL& next) {
  return post(KWLNetworkingManager::pathWithNextURL("/api/v4/getBroadcastsByUserTag", next),
              Value{{"tag_id", safeObject(tagID)}})
      .map([](const net::HttpReply& r) {
        return KWLLabelFeedPage(nextURL(r), modelAt<KWLTag>(r, "data.tag"), modelsAt<KWLBroadcast>(r, "data.broadcasts"),
                                modelsAt<KWLUser>(r, "data.offline_users"));
      });
}

rx::Signal<KWLLiveFeedPage> Self::kwl_fetchLivesSignalWithPath(std::string_view path, const NextURL& next,
                                                              const Value& parameters) {
  return post(KWLNetworkingManager::pathWithNextURL(path, next), parameters).map(feedPage);
}

rx::Signal<KWLRecommendedFeedPage> Self::kwl_fetchRecommendLivesSignalWithPath(std::string_view path,
                                                                             const NextURL& next,
                                                                             const Value& parameters) {
  return post(KWLNetworkingManager::pathWithNextURL(path, next), parameters).map([](const net::HttpReply& r) {
    return std::tuple_cat(feedPage(r), std::make_tuple(rawAt(r, "data.tips")));
  });
}
