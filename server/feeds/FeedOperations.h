#pragma once
// The live feeds of the Watch tab, each a page of live broadcasts with meta.next_url:
// popular (most watched and gifted, with the live labels on the first page), recommended
// (the popular order without the viewer's own and followed broadcasters), recent (latest
// started), nearby and following (with each broadcast's distance from the location the
// client sends), and the lives of one label with its broadcasters who are not live.
#include <string>

namespace kwlserver {

class ApiRouter;

class FeedOperations {
 public:
  static void addTo(ApiRouter& router);

  // The distance text between two places in degrees ("350m", "2.4km", "120km").
  static std::string distanceText(double fromLatitude, double fromLongitude, double toLatitude, double toLongitude);
};

}  // namespace kwlserver
