#include "profile/tab/KWLNetworkingManager+Profile.h"

#include "models/profile/KWLProfileModel.h"
#include "network/KWLFeatureCall.h"
#include "profile/tab/KWLProfileSections.h"

rx::Signal<std::vector<std::shared_ptr<KWLProfileModel>>> KWLNetworkingManagerProfile::obtainCampaigns() {
  return kwl_feature::post("/api/v4/getCampaigns", foundation::Value::object()).map([](const net::HttpReply& reply) {
    std::vector<std::shared_ptr<KWLProfileModel>> rows;
    const foundation::Value* list = foundation::findPath(kwl_feature::body(reply), "data.campaigns");
    if (list && list->is_array()) {
      for (const auto& element : *list) rows.push_back(KWLProfileSections::campaignRow(element));
    }
    return rows;
  });
}
