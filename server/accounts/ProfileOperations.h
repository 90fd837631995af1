#pragma once
// The own profile's operations: the campaigns shown on the profile tab (a JSON list built
// into the program, resources/server/campaigns.json: id, title, description, action, url
// and the two colours of its poster picture), and resetLocation, which forgets the user's
// last known position. Each campaign's poster is a picture the server draws itself (a
// vertical blend of its two colours, 600 x 900 JPEG) served at /campaigns/<id>.jpg.
// Parsed once; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace httplib {
class Server;
}

namespace kwlserver {

class ApiRouter;

struct CampaignRecord {
  std::string id;  // letters, digits, '-' and '_'
  std::string title;
  std::string description;
  std::string action;
  std::string url;
  std::uint32_t topColor = 0, bottomColor = 0;  // 0xRRGGBB
};

class ProfileOperations {
 public:
  // The campaigns of `text`; false with `error` set when it is not a list of campaigns each
  // with a unique well-formed id, a title, an action and two "#rrggbb" colours.
  static bool parseCampaigns(std::string_view text, std::vector<CampaignRecord>* campaigns, std::string* error);
  static const std::vector<CampaignRecord>& builtInCampaigns();
  // The poster of a campaign, a JPEG; nullopt if it could not be encoded.
  static std::optional<std::string> posterJpeg(const CampaignRecord& campaign, int width, int height);

  static void addTo(ApiRouter& router);
  static void mount(httplib::Server& http);
};

}  // namespace kwlserver
