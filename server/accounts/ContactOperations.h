#pragma once
// The address-book upload ("uploadContacts"): the user's list of phone numbers, from which
// getFriends finds friends among the users, becomes the upload's well-formed numbers (each
// once; the names stay on the phone). Looking a number up is bounded per user: numbers new
// to the list count against "contact_numbers_per_day" (a day's window, RateCounters
// "contact_numbers"), so that nobody learns in bulk who owns which number. An upload with
// more new numbers than the day has left is matched within it: the list keeps the numbers it
// had and takes the first new ones in a fixed order (by calling code, then line number, as
// text; whatever order they came in); the others stay out of the list until an upload of a later
// day, and the reply names them ("n_deferred_contacts" counts them, "deferred_contacts"
// lists the first kDeferredListed). "n_contacts" is the size of the list, which holds numbers
// of the last upload only, so at most kMaxContacts. An upload writes only what changed in the
// list, and a user may upload kUploadsPerHour times an hour (429 beyond).
//
// Threads: addTo() before the first request; the operation runs as the router runs it.
#include <cstddef>
#include <cstdint>

namespace kwlserver {

class ApiRouter;

class ContactOperations {
 public:
  static constexpr std::size_t kMaxContacts = 5000;     // entries in one upload
  static constexpr std::size_t kDeferredListed = 500;  // deferred numbers named in a reply
  static constexpr std::int64_t kUploadsPerHour = 10;   // the program uploads as its tab bar first shows

  static void addTo(ApiRouter& router);
};

}  // namespace kwlserver
