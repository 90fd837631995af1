/*
 * Registers the signed-in operation that looks a package up in kGoldBarPackages, credits its bars
 * through the wallet and answers with the buyer's refreshed profile.
 */
#include "server/WalletOperations.h"

#include <nlohmann/json.hpp>

#include <string>

#include "server/ApiReply.h"
#include "server/ApiRouter.h"
#include "server/OperationContext.h"
#include "server/Params.h"
#include "server/ReplyViews.h"
#include "server/ServerContext.h"
#include "server/ServerLog.h"

namespace kwlserver {

void WalletOperations::addTo(ApiRouter& router) {
  router.add("purchaseBars", Access::signedIn, [](OperationContext& c) {
    const auto id = Params::integer(c.params, "bar_product_id");
    if (!id) return ApiReply::badParameter("\"bar_product_id\" is required");
    for (const auto& package : kGoldBarPackages) {
      if (package.id != *id) continue;
      // The channel is text from the request and goes into the ledger's reason, so only its first
      // 16 bytes are kept. Package 2 without a channel adds 300 bars as "purchase of package 2 by
      // iap".
      const std::string channel = Params::text(c.params, "channel").value_or("iap");
      c.server.wallet.addBars(c.user(), package.bars, "purchase of package " + std::to_string(package.id) + " by " +
                                                          channel.substr(0, 16), c.nowMs);
      c.server.log.info("wallet", "user " + std::to_string(c.user()) + " bought " + std::to_string(package.bars) +
                                      " bars");
      // Built after addBars(), so the profile is read with the new balance.
      return ApiReply::ok({{"me", ReplyViews::me(c.server, c.user())}, {"n_bars_bought", package.bars}});
    }
    return ApiReply::notFound("gold-bar package " + std::to_string(*id));
  });
}

}  // namespace kwlserver
