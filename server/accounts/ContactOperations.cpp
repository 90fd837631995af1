/*
 * Turns an uploaded address book into the user's stored contact list by comparing two ordered
 * sets, the upload's well-formed numbers and the numbers already listed. The upload first spends
 * from the hourly limit; then the numbers new to the list ask for a share of the daily budget.
 * Listed numbers absent from the upload are removed, the granted part of the new ones is added,
 * and the rest is reported back as deferred.
 */
#include "server/accounts/ContactOperations.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "server/core/ApiRouter.h"
#include "server/core/Database.h"
#include "server/core/OperationContext.h"
#include "server/core/RateCounters.h"
#include "server/core/ServerContext.h"
#include "server/core/ServerLog.h"
#include "server/core/SocialStore.h"

namespace kwlserver {

using nlohmann::json;

namespace {

constexpr std::int64_t kContactBudgetWindowMs = 24LL * 3600 * 1000;
constexpr RateLimit kUploads{ContactOperations::kUploadsPerHour, 3600LL * 1000};

using Number = std::pair<std::string, std::string>;  // calling code, line number

// Accepts ASCII digits only and measures length in bytes. With a least length of 1 or more it also
// rejects the empty text that digitTextOf() returns for unusable values.
bool digitsOnly(const std::string& text, std::size_t least, std::size_t most) {
  return text.size() >= least && text.size() <= most &&
         std::all_of(text.begin(), text.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

// A JSON value as text: numbers sent as numbers are accepted too.
std::string digitTextOf(const json& value) {
  if (value.is_string()) return value.get<std::string>();
  // Unsigned comes first because the JSON library also counts unsigned values as integers, and one
  // above the signed range would not survive the conversion to int64_t.
  if (value.is_number_unsigned()) return std::to_string(value.get<std::uint64_t>());
  if (value.is_number_integer()) return std::to_string(value.get<std::int64_t>());
  return {};
}

ApiReply uploadContacts(OperationContext& c) {
  if (!c.params.contains("contacts") || !c.params["contacts"].is_array()) {
    return ApiReply::badParameter("\"contacts\" must be a list");
  }
  const auto& contacts = c.params["contacts"];
  if (contacts.size() > ContactOperations::kMaxContacts) {
    return ApiReply::badParameter("at most " + std::to_string(ContactOperations::kMaxContacts) + " contacts at once");
  }
  // Spent after the checks of the list's form and size, so a refused request costs nothing, but
  // before the entries are read: an upload without a single usable number still counts.
  if (RateCounters(c.server.db).take("contact_uploads", std::to_string(c.user()), kUploads, 1, c.nowMs) < 1) {
    return ApiReply::error(429, "too_many_uploads", "上传通讯录过于频繁，请稍后再试");
  }
  // Well-formed numbers once each, in the fixed order of the set.
  std::set<Number> uploaded;
  for (const auto& entry : contacts) {
    // Malformed entries are skipped instead of failing the whole upload. The test is also needed
    // because value() throws on anything but an object.
    if (!entry.is_object()) continue;
    const std::string code = digitTextOf(entry.value("calling_code", json()));
    const std::string line = digitTextOf(entry.value("line_number", json()));
    // Number and text forms meet here: 86 and "86" with the same line give one set element, so a
    // repeated entry can't use the daily budget twice.
    if (digitsOnly(code, 1, 4) && digitsOnly(line, 4, 15)) uploaded.emplace(code, line);
  }
  // Numbers already in the user's list are free: a phone uploads its address book again.
  std::set<Number> listed;
  for (const auto& row : c.server.db.query("SELECT calling_code, line_number FROM contact_numbers WHERE user_id = ?",
                                           {c.user()})) {
    listed.emplace(row.text(0), row.text(1));
  }
  std::vector<Number> fresh;
  // Walking the set keeps its order, which decides who is granted first. The order is that of
  // text, so calling code "358" comes before "86".
  for (const auto& number : uploaded) {
    if (!listed.count(number)) fresh.push_back(number);
  }

  std::size_t granted = 0;
  if (!fresh.empty()) {
    const RateLimit daily{c.server.config.contactNumbersPerDay, kContactBudgetWindowMs};
    // The budget may grant fewer than asked. A negative result is raised to 0 before it can wrap
    // as an unsigned size, and the min() below keeps the iterator range inside fresh. With 700 new
    // numbers and 200 left in the budget, the first 200 are granted and 500 deferred.
    granted = static_cast<std::size_t>(std::max<std::int64_t>(
        RateCounters(c.server.db)
            .take("contact_numbers", std::to_string(c.user()), daily, static_cast<std::int64_t>(fresh.size()), c.nowMs),
        0));
    granted = std::min(granted, fresh.size());
  }
  // Only the difference is written: listed numbers the upload leaves out go, granted new ones come.
  std::vector<Number> gone;
  // An upload with no usable numbers puts every listed number here and so empties the list.
  for (const auto& number : listed) {
    if (!uploaded.count(number)) gone.push_back(number);
  }
  SocialStore social(c.server.db);
  social.changeContacts(c.user(), gone,
                        std::vector<Number>(fresh.begin(), fresh.begin() + static_cast<std::ptrdiff_t>(granted)), c.nowMs);

  const std::size_t deferred = fresh.size() - granted;
  json named = json::array();
  // Deferred numbers start at index granted. The reply names a limited number of them, while the
  // count above covers them all.
  for (std::size_t i = granted; i < fresh.size() && named.size() < ContactOperations::kDeferredListed; ++i) {
    named.push_back({{"calling_code", fresh[i].first}, {"line_number", fresh[i].second}});
  }
  if (deferred > 0) {
    c.server.log.info("contacts", "user " + std::to_string(c.user()) + ": " + std::to_string(deferred) +
                                      " contact numbers wait for a later day's budget");
  }
  // Counted after changeContacts(), so it describes the list as it now stands.
  return ApiReply::ok({{"n_contacts", social.contactCount(c.user())},
                       {"n_deferred_contacts", deferred},
                       {"deferred_contacts", std::move(named)}});
}

}  // namespace

void ContactOperations::addTo(ApiRouter& router) { router.add("uploadContacts", Access::signedIn, uploadContacts); }

}  // namespace kwlserver
