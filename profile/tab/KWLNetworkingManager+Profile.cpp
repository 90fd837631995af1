/*
 * Both requests post an empty object and turn the reply's body into models inside the signal
 * chain. The campaign read uses map, so its step can only yield a value; the location reset uses
 * flattenMap, so an unusable reply can become a failed signal.
 */
#include "profile/tab/KWLNetworkingManager+Profile.h"

#include "models/app/KWLUser.h"
#include "models/base/KWLBaseModel.h"
#include "models/profile/KWLProfileModel.h"
#include "network/KWLFeatureCall.h"
#include "profile/tab/KWLProfileSections.h"

rx::Signal<std::vector<std::shared_ptr<KWLProfileModel>>> KWLNetworkingManagerProfile::obtainCampaigns() {
  return kwl_feature::post("/api/v4/getCampaigns", foundation::Value::object()).map([](const net::HttpReply& reply) {
    std::vector<std::shared_ptr<KWLProfileModel>> rows;
    const foundation::Value* list = foundation::findPath(kwl_feature::body(reply), "data.campaigns");
    // A path that leads nowhere or to something other than an array leaves rows empty, which still
    // counts as success.
    if (list && list->is_array()) {
      for (const auto& element : *list) rows.push_back(KWLProfileSections::campaignRow(element));
    }
    return rows;
  });
}

rx::Signal<std::shared_ptr<KWLUser>> KWLNetworkingManagerProfile::resetLocation() {
  return kwl_feature::post("/api/v4/resetLocation", foundation::Value::object())
      .flattenMap([](const net::HttpReply& reply) {
        const foundation::Value* me = foundation::findPath(kwl_feature::body(reply), "data.me");
        auto user = me && me->is_object() ? KWLBaseModel::objectWithKeyValues<KWLUser>(*me) : nullptr;
        // Null here covers a missing data.me, one that is not an object, and a conversion that
        // gave nothing.
        if (!user) {
          return rx::Signal<std::shared_ptr<KWLUser>>::fail(
              rx::Error("com.qtx.qtx.profile", 0, "the location reset's reply holds no user"));
        }
        return rx::Signal<std::shared_ptr<KWLUser>>::just(user);
      });
}
