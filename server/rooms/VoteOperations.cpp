/*
 * Offers the vote lengths and starts a two-option vote in the caller's live broadcast. Both
 * requests use one list of minutes, so what prepareVote shows is what startVoteInBroadcast
 * accepts. Starting checks the broadcast, the length, the texts and then that no vote is running,
 * and writes only after all of these pass.
 */
#include "server/rooms/VoteOperations.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "server/core/ApiRouter.h"
#include "server/core/OperationContext.h"
#include "server/core/Params.h"
#include "server/core/ReplyViews.h"
#include "server/core/ServerContext.h"
#include "server/core/ServerLog.h"

namespace kwlserver {

using nlohmann::json;

namespace {

const std::vector<std::int64_t>& durationsInMinutes() {
  static const std::vector<std::int64_t> minutes = {1, 3, 5, 10};
  return minutes;
}

constexpr std::size_t kMaxOptionCharacters = 20;

}  // namespace

void VoteOperations::addTo(ApiRouter& router) {
  router.add("prepareVote", Access::signedIn,
             [](OperationContext&) { return ApiReply::ok({{"vote_durations_in_minute", durationsInMinutes()}}); });

  router.add("startVoteInBroadcast", Access::signedIn, [](OperationContext& c) {
    std::optional<std::int64_t> broadcastId = Params::integer(c.params, "broadcast_id");
    // Without an id the caller's live broadcast is taken; the checks below run on it just the
    // same.
    if (!broadcastId) broadcastId = c.server.broadcasts.liveBroadcastOf(c.user());
    if (!broadcastId) return ApiReply::badParameter("\"broadcast_id\" is required when you are not live");
    auto b = c.server.broadcasts.find(*broadcastId);
    if (!b) return ApiReply::notFound("broadcast " + std::to_string(*broadcastId));
    if (b->userId != c.user()) return ApiReply::forbidden("only the broadcaster may start a vote");
    if (b->status != BroadcastStatus::live) return ApiReply::forbidden("a vote starts only in a live broadcast");

    const auto minutes = Params::integer(c.params, "duration");
    const auto& allowed = durationsInMinutes();
    if (!minutes || std::find(allowed.begin(), allowed.end(), *minutes) == allowed.end()) {
      return ApiReply::badParameter("\"duration\" is one of the minutes that prepareVote offers");
    }
    auto names = Params::texts(c.params, "vote_option_names");
    if (!names || names->size() != 2) return ApiReply::badParameter("\"vote_option_names\" holds the two options' texts");
    // Trimmed in place, so the stored texts are the trimmed ones and a text of blanks alone is
    // refused as empty.
    for (auto& name : *names) {
      name = Params::trimmed(name);
      if (name.empty() || Params::characters(name) > kMaxOptionCharacters) {
        return ApiReply::badParameter("投票选项需为1到20个字");
      }
    }
    // Only the latest vote needs a look, since a new one is refused while it runs. At exactly
    // endsMs it is over and the next may start.
    if (auto current = c.server.votes.latestOf(b->id); current && c.nowMs < current->endsMs) {
      return ApiReply::forbidden("已有投票正在进行");
    }
    // For 3 minutes the end lies 3 * 60 * 1000 = 180,000 ms after c.nowMs.
    const std::int64_t voteId = c.server.votes.create(b->id, c.user(), c.nowMs, c.nowMs + *minutes * 60 * 1000, *names);
    c.server.log.info("vote", "vote " + std::to_string(voteId) + " started in broadcast " + std::to_string(b->id));
    return ApiReply::ok({{"vote", ReplyViews::vote(*c.server.votes.vote(voteId), c.nowMs)}});
  });
}

}  // namespace kwlserver
