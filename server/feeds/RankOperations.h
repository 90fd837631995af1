#pragma once
// The rank and sponsor boards, computed from the likes and gifts in the database:
//   getMostLovedUsers     received likes: all time, or over the last "duration" ("hour",
//                         "day", "week", "month", "year": the hearts sent in that time);
//   getMostSponsoringUsers  bars sent yesterday (the calendar day before today, China time),
//                         each user's "n_sponsoring_bars" being that sum;
//   getMostSponsoredUsers   bars received yesterday, as "station_notes_generated";
//   getSponsors           the senders to "user_id" (default: the signed-in user) over the
//                         last seven days ("duration": "week") or all time, each with the
//                         bars sent to that user as "n_sponsoring_bars".
// Ties go to the smaller user identifier. Pages of 20 as everywhere.
#include <cstdint>

namespace kwlserver {

struct ApiReply;
struct OperationContext;

struct RankOperations {
  static ApiReply mostLovedUsers(OperationContext& c);
  static ApiReply mostSponsoringUsers(OperationContext& c);
  static ApiReply mostSponsoredUsers(OperationContext& c);
  static ApiReply sponsors(OperationContext& c);
  // The start of the calendar day holding `nowMs` in China time (UTC+8), in ms.
  static std::int64_t dayStartMs(std::int64_t nowMs);
};

}  // namespace kwlserver
