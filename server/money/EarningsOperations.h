#pragma once
// What a user earns and spends besides gold bars: received likes (the total the user record
// counts; by day and month from the "like" activities of the user's broadcasts) and their
// exchange for station notes, the station-note balance with its ledger, the cash-out of station notes to WeChat behind its gates (a
// bound phone, a bound WeChat account, and the identity checks the server requires; only
// the notes that paid bars became cash out, WalletStore.h),
// experience points (one per gold bar spent) and the record lists. Balances are whole
// numbers; each change runs in the operation's one transaction and may carry a
// "request_id" under which a repeat is answered with the first reply and changes nothing.
namespace kwlserver {

class ApiRouter;

inline constexpr long long kLikesPerStationNote = 10;
inline constexpr long long kStationNotesPerYuan = 10;

class EarningsOperations {
 public:
  static void addTo(ApiRouter& router);
};

}  // namespace kwlserver
