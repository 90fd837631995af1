/*
 * Serves the built-in campaigns in two ways: as a JSON list through the router and as poster
 * pictures over plain HTTP. Both read the one list that builtInCampaigns() parses on first use,
 * and a campaign's id ties them together, since the list's image_url leads to the route set up by
 * mount(). Posters are drawn and encoded while mounting, so requests only look up finished bytes.
 * The location reset stands apart and works on the users row.
 */
#include "server/accounts/ProfileOperations.h"

#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>

#include "server/core/ApiRouter.h"
#include "server/core/Database.h"
#include "server/core/EmbeddedResources.h"
#include "server/core/OperationContext.h"
#include "server/core/ReplyViews.h"
#include "server/core/ServerContext.h"
#include "server/core/ServerLog.h"
#include "server/pictures/PhotoImages.h"

namespace kwlserver {
namespace {

using json = nlohmann::json;
constexpr const char* kLog = "profile";
constexpr int kPosterWidth = 600, kPosterHeight = 900;

// An id becomes part of a URL and must match the poster route in mount(), which takes the same
// characters and the same 1 to 40 length. Change both together, or a campaign could be listed with
// a picture address that is never answered.
bool wellFormedId(const std::string& id) {
  if (id.empty() || id.size() > 40) return false;
  for (char ch : id) {
    const bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '-' || ch == '_';
    if (!ok) return false;
  }
  return true;
}

// Reads exactly "#" and six hex digits of either case, shifting in four bits per digit: "#ff8000"
// gives 0xff8000. Any other form gives nullopt.
std::optional<std::uint32_t> colour(const json& value) {
  if (!value.is_string()) return std::nullopt;
  const auto& text = value.get_ref<const std::string&>();
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  std::uint32_t rgb = 0;
  for (std::size_t i = 1; i < 7; ++i) {
    const char ch = text[i];
    int digit = ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10 : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10 : -1;
    if (digit < 0) return std::nullopt;
    rgb = rgb * 16 + static_cast<std::uint32_t>(digit);
  }
  return rgb;
}

// A missing key and a value that isn't text both become empty, so the caller can test required
// fields with empty() alone.
std::string text(const json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

bool ProfileOperations::parseCampaigns(std::string_view source, std::vector<CampaignRecord>* campaigns, std::string* error) {
  // With exceptions turned off, broken JSON yields a discarded value, which isn't an array and so
  // ends in the same error as valid JSON of another type.
  const json list = json::parse(source, nullptr, false);
  if (!list.is_array()) {
    *error = "campaigns: not a JSON list";
    return false;
  }
  // Records are gathered here and handed over only after the last one passed, so a failure leaves
  // the caller's list unchanged.
  std::vector<CampaignRecord> parsed;
  std::set<std::string> ids;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const json& o = list[i];
    const std::string where = "campaign " + std::to_string(i);
    if (!o.is_object()) {
      *error = where + ": not a dictionary";
      return false;
    }
    CampaignRecord c;
    c.id = text(o, "id");
    c.title = text(o, "title");
    c.description = text(o, "description");
    c.action = text(o, "action");
    c.url = text(o, "url");
    // The form is tested first, then insert() reports through its second member whether the id is
    // new; a repeated id fails the whole list.
    if (!wellFormedId(c.id) || !ids.insert(c.id).second) {
      *error = where + ": needs a unique id of letters, digits, '-' or '_'";
      return false;
    }
    if (c.title.empty() || c.action.empty()) {
      *error = where + ": needs a title and an action";
      return false;
    }
    const auto colours = o.find("colors");
    // Both stay empty when the list is missing, has another length or holds a malformed colour,
    // which lets a single test below cover every case.
    std::optional<std::uint32_t> top, bottom;
    if (colours != o.end() && colours->is_array() && colours->size() == 2) {
      top = colour((*colours)[0]);
      bottom = colour((*colours)[1]);
    }
    if (!top || !bottom) {
      *error = where + ": needs \"colors\": two \"#rrggbb\" texts";
      return false;
    }
    c.topColor = *top;
    c.bottomColor = *bottom;
    parsed.push_back(std::move(c));
  }
  *campaigns = std::move(parsed);
  return true;
}

const std::vector<CampaignRecord>& ProfileOperations::builtInCampaigns() {
  // The language runs this initialiser once even when several threads arrive together; afterwards
  // the list is only read. A parse error is printed and leaves an empty list, so the server still
  // runs, with no campaigns and no posters.
  static const std::vector<CampaignRecord> campaigns = [] {
    std::vector<CampaignRecord> list;
    std::string error;
    if (!parseCampaigns(EmbeddedResources::campaignsJson(), &list, &error)) {
      std::fprintf(stderr, "kwl-server: %s\n", error.c_str());
      list.clear();
    }
    return list;
  }();
  return campaigns;
}

std::optional<std::string> ProfileOperations::posterJpeg(const CampaignRecord& c, int width, int height) {
  // The limits also bound the buffer below: 4000 x 4000 x 3 is 48,000,000 bytes.
  if (width <= 0 || height <= 0 || width > 4000 || height > 4000) return std::nullopt;
  std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  for (int y = 0; y < height; ++y) {
    // Runs from 0 in the top row to 1 in the bottom row, so both colours appear unmixed at the
    // edges. A single row would divide by zero and takes the top colour.
    const double t = height > 1 ? double(y) / (height - 1) : 0;
    unsigned char px[3];
    for (int k = 0; k < 3; ++k) {
      // Shifts of 16, 8 and 0 pick red, green and blue in the byte order of the buffer.
      const int shift = 16 - 8 * k;
      const double a = (c.topColor >> shift) & 0xff, b = (c.bottomColor >> shift) & 0xff;
      // Adding 0.5 rounds to the nearest value, as the cast cuts off the fraction. Halfway from
      // 255 to 0 is 127.5, which becomes 128.
      px[k] = static_cast<unsigned char>(a + (b - a) * t + 0.5);
    }
    // The colour depends on the row alone, so it is computed once and copied across the width.
    for (int x = 0; x < width; ++x) {
      std::copy(px, px + 3, &rgb[(static_cast<std::size_t>(y) * width + x) * 3]);
    }
  }
  return PhotoImages::encodeJpeg(rgb, width, height, 85);
}

void ProfileOperations::addTo(ApiRouter& router) {
  router.add("getCampaigns", Access::signedIn, [](OperationContext& c) {
    json list = json::array();
    for (const auto& campaign : builtInCampaigns()) {
      // The image address must keep the path and the .jpg ending that mount() answers.
      list.push_back({{"id", campaign.id},
                      {"title", campaign.title},
                      {"description", campaign.description},
                      {"action", campaign.action},
                      {"url", campaign.url},
                      {"image_url", c.server.publicOrigin + "/campaigns/" + campaign.id + ".jpg"}});
    }
    return ApiReply::ok({{"campaigns", list}});
  });

  router.add("resetLocation", Access::signedIn, [](OperationContext& c) {
    // Both coordinates are cleared in one statement, so no half position remains, and the reply is
    // read afterwards.
    c.server.db.run("UPDATE users SET latitude = NULL, longitude = NULL WHERE id = ?", {c.user()});
    c.server.log.info(kLog, "user " + std::to_string(c.user()) + " reset the location");
    return ApiReply::ok({{"me", ReplyViews::me(c.server, c.user())}});
  });
}

void ProfileOperations::mount(httplib::Server& http) {
  // The campaigns are built in: each poster is made once, here, and every request for it is
  // answered from that copy (anyone may ask for them, as often as they like).
  auto posters = std::make_shared<std::map<std::string, std::string>>();
  for (const auto& campaign : builtInCampaigns()) {
    // A poster that can't be encoded is left out of the map, and requests for it get 404 while its
    // campaign is still listed.
    if (auto picture = posterJpeg(campaign, kPosterWidth, kPosterHeight)) (*posters)[campaign.id] = std::move(*picture);
  }
  // The handler holds a share of the map, which keeps it alive after mount() returns. It is filled
  // before this point and not changed later, so concurrent requests can read it without a lock.
  http.Get(R"(/campaigns/([A-Za-z0-9_-]{1,40})\.jpg)", [posters](const httplib::Request& request, httplib::Response& response) {
    const auto poster = posters->find(request.matches[1]);
    if (poster == posters->end()) {
      response.status = 404;
      return;
    }
    // Clients may reuse a picture for a day (86400 seconds), so a changed poster under the same id
    // can show up that much later.
    response.set_header("Cache-Control", "max-age=86400");
    response.set_content(poster->second, "image/jpeg");
  });
}

}  // namespace kwlserver
