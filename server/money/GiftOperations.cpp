/*
 * Lists the gifts and sends them to a running broadcast. Both sending operations reduce their
 * parameters to pairs of gift id and count and pass them to sponsor, which checks everything
 * before it charges. After the charge come the broadcaster's notes, then one gift record and one
 * room comment per entry, with votes counted if an option was chosen. The reply to a request with
 * an identifier is stored last.
 */
#include "server/money/GiftOperations.h"

#include <nlohmann/json.hpp>

#include <map>

#include "server/core/ApiRouter.h"
#include "server/core/OperationContext.h"
#include "server/core/Params.h"
#include "server/core/ReplyViews.h"
#include "server/core/ServerContext.h"
#include "server/core/ServerLog.h"
#include "server/money/GiftSendStore.h"
#include "server/money/WalletOperations.h"

namespace kwlserver {

using nlohmann::json;

namespace {

constexpr std::size_t kMaxGiftKinds = 20;
constexpr std::size_t kMaxNoteCharacters = 200;
constexpr std::size_t kMaxRequestIdCharacters = 64;

// Keeps the product as it was read during the checks, so the price charged and the price recorded
// are the same.
struct Item {
  SponsorProduct product;
  std::int64_t count = 0;
};

// Sends `items` from the signed-in user to the broadcast; the whole sending or nothing.
ApiReply sponsor(OperationContext& c, const std::vector<std::pair<std::int64_t, std::int64_t>>& wanted) {
  auto broadcastId = Params::integer(c.params, "broadcast_id");
  if (!broadcastId) return ApiReply::badParameter("\"broadcast_id\" is required");
  auto b = c.server.broadcasts.find(*broadcastId);
  if (!b) return ApiReply::notFound("broadcast " + std::to_string(*broadcastId));
  if (b->status == BroadcastStatus::stopped) return ApiReply::error(400, "broadcast_ended", "直播已结束");
  if (b->userId == c.user()) return ApiReply::forbidden("不能给自己送礼物");
  if (wanted.empty()) return ApiReply::badParameter("no gift was chosen");
  if (wanted.size() > kMaxGiftKinds) return ApiReply::badParameter("at most 20 kinds of gift at once");

  // A request sent again with the same identifier is answered as the first time, uncharged.
  const auto requestId = Params::text(c.params, "request_id");
  if (requestId && (requestId->empty() || requestId->size() > kMaxRequestIdCharacters)) {
    return ApiReply::badParameter("\"request_id\" is 1 to 64 characters");
  }
  // The lookup precedes the checks on gifts, note, vote and balance, so a repeat still gets its
  // reply after a vote has closed or the bars have run out. The broadcast checks above do apply to
  // it.
  GiftSendStore sends(c.server.db);
  if (requestId) {
    if (auto earlier = sends.reply(c.user(), *requestId)) {
      json data = json::parse(*earlier, nullptr, false);
      if (!data.is_object()) data = json::object();
      // The user view is built afresh, so a repeat shows the present balance rather than the one
      // after the first sending.
      data["me"] = ReplyViews::me(c.server, c.user());
      return ApiReply::ok(data);
    }
  }

  std::vector<Item> items;
  std::int64_t total = 0;
  // A gift's limit holds for the whole send, however many entries of the list name it.
  std::map<std::int64_t, std::int64_t> perGift;
  for (const auto& [productId, count] : wanted) {
    auto product = c.server.gifts.product(productId);
    if (!product) return ApiReply::notFound("gift " + std::to_string(productId));
    if (product->invalid) return ApiReply::error(400, "gift_unavailable", "该礼物暂不支持赠送");
    // The reference points into the map and starts at 0 for a gift not named before.
    std::int64_t& sent = perGift[productId];
    // Adds only a count that is within the limit by itself, which keeps the sum small whatever
    // number is sent. With a limit of 10, two entries of 6 make 12 and are refused.
    if (count >= 1 && count <= product->maxCount) sent += count;
    if (count < 1 || count > product->maxCount || sent > product->maxCount) {
      return ApiReply::badParameter("a gift is sent 1 to " + std::to_string(product->maxCount) + " times");
    }
    // Priced from the catalogue; the client sends ids and counts but no price.
    total += product->bars * count;
    items.push_back({*product, count});
  }

  const std::string note = Params::trimmed(Params::text(c.params, "note").value_or(""));
  if (Params::characters(note) > kMaxNoteCharacters) return ApiReply::badParameter("留言不能超过200个字");
  // A viewer the broadcaster blocked is kept out of the room (it may not join it either): no
  // gift of theirs shows there, with a note or without, under their name. A note is shown like
  // a comment, so a viewer the broadcaster muted sends none; a muted viewer's gift without a
  // note still goes through.
  if (c.server.follows.isBlocking(b->userId, c.user())) return ApiReply::forbidden("你已被主播屏蔽");
  if (!note.empty() && c.server.roomAdmins.isMuted(b->userId, c.user(), c.nowMs)) {
    return ApiReply::forbidden("你已被主播禁言");
  }

  std::optional<VoteOptionRecord> option;
  if (auto optionId = Params::integer(c.params, "vote_option_id")) {
    option = c.server.votes.option(*optionId);
    // An unknown option leaves `vote` empty, so it gets the same answer as an option belonging to
    // another broadcast.
    auto vote = option ? c.server.votes.vote(option->voteId) : std::nullopt;
    if (!vote || vote->broadcastId != b->id) return ApiReply::notFound("vote option " + std::to_string(*optionId));
    // The end is exclusive: a gift arriving exactly at endsMs is too late.
    if (c.nowMs >= vote->endsMs) return ApiReply::error(400, "vote_ended", "投票已结束");
  }

  // Charges the whole sending in one step, after the other checks and before the first record, so
  // a shortage leaves nothing to undo.
  const auto spent = c.server.wallet.spendBars(c.user(), total, "gift to broadcast " + std::to_string(b->id), c.nowMs);
  if (!spent) return ApiReply::error(400, "insufficient_bars", "金条不足，请前往购置金条");
  // Passes on what spendBars returned rather than `total`, because the notes depend on which bars
  // were free.
  c.server.wallet.addGiftNotes(b->userId, *spent, c.nowMs);  // free bars become free notes
  for (const auto& item : items) {
    const std::int64_t bars = item.product.bars * item.count;
    GiftRecord gift{b->id, c.user(), b->userId, item.product.id, item.count, bars,
                    option ? std::optional<std::int64_t>(option->id) : std::nullopt, note};
    c.server.gifts.record(gift, c.nowMs);
    json extra = {{"sponsor_product", ReplyViews::product(item.product)}, {"n_sponsor_products", item.count}};
    if (!note.empty()) extra["note"] = note;
    if (option) {
      // The bars must be added before the option is read again below; the earlier copy in `option`
      // still has the old tally.
      c.server.votes.addBars(option->id, bars);
      extra["vote_option"] = ReplyViews::voteOption(*c.server.votes.option(option->id));
    }
    c.server.activities.addComment(b->id, c.user(), "sponsor_broadcast", item.product.shortDescription, extra.dump(),
                                   c.nowMs);
  }
  c.server.log.info("gift", "user " + std::to_string(c.user()) + " gave " + std::to_string(total) +
                                " bars in broadcast " + std::to_string(b->id));
  // Stores just the amount spent. The user view is left out since it would be outdated by the time
  // of a repeat.
  if (requestId) sends.remember(c.user(), *requestId, json({{"n_bars_spent", total}}).dump(), c.nowMs);
  return ApiReply::ok({{"me", ReplyViews::me(c.server, c.user())}, {"n_bars_spent", total}});
}

}  // namespace

void GiftOperations::addTo(ApiRouter& router) {
  router.add("getSponsorProducts", Access::signedIn, [](OperationContext& c) {
    json list = json::array();
    for (const auto& p : c.server.gifts.products()) list.push_back(ReplyViews::product(p));
    return ApiReply::ok({{"sponsor_products", list}});
  });

  router.add("bulkSponsorBroadcast", Access::signedIn, [](OperationContext& c) {
    const auto it = c.params.find("sponsor_products");
    if (it == c.params.end() || !it->is_array()) {
      return ApiReply::badParameter("\"sponsor_products\" must be a list of {sponsor_product_id, n_sponsor_products}");
    }
    // A list of pairs rather than a map, so entries naming the same gift stay separate and each
    // gets its own record and comment.
    std::vector<std::pair<std::int64_t, std::int64_t>> wanted;
    for (const auto& entry : *it) {
      auto id = Params::integer(entry, "sponsor_product_id");
      auto count = Params::integer(entry, "n_sponsor_products");
      // One malformed entry refuses the whole list before anything is sent.
      if (!id || !count) {
        return ApiReply::badParameter("each gift needs \"sponsor_product_id\" and \"n_sponsor_products\"");
      }
      wanted.emplace_back(*id, *count);
    }
    return sponsor(c, wanted);
  });

  router.add("sponsorBroadcast", Access::signedIn, [](OperationContext& c) {
    auto id = Params::integer(c.params, "sponsor_product_id");
    if (!id) return ApiReply::badParameter("\"sponsor_product_id\" is required");
    // A single gift is a list of one pair with count 1, so it passes the same checks, including
    // the note, vote option and request identifier.
    return sponsor(c, {{*id, 1}});
  });
}

}  // namespace kwlserver
