#pragma once
// The own profile tab's rows, built from what the tab knows: the user, the top sponsors and
// the campaign rows of the last combined read, the edition, the station-note switch and the
// new-follower mark. The sections, in order: level; eligibility (domestic editions only);
// sponsors (when there are any: after eligibility, or after level in the international
// edition); broadcasting time, following and followers; likes, station notes (when the
// switch is on), gold bars, custom gifts (when the user has any); campaigns (when there are
// any); settings, always last. Main queue.
#include <memory>
#include <vector>

#include "models/profile/KWLProfileModel.h"

class KWLUser;

struct KWLProfileSectionInputs {
  std::shared_ptr<KWLUser> user;
  std::vector<std::shared_ptr<KWLUser>> topSponsors;
  std::vector<std::shared_ptr<KWLProfileModel>> campaigns;
  bool international = false;
  bool taiNoteEnabled = false;
  bool haveNewFollower = false;
};

class KWLProfileSections {
 public:
  using Sections = std::vector<std::vector<std::shared_ptr<KWLProfileModel>>>;
  static Sections build(const KWLProfileSectionInputs& inputs);
  // The fixed sections alone (no sponsors, no campaigns).
  static Sections originDatasource(const KWLProfileSectionInputs& inputs);
  // The sponsor row: title, sponsorNumber as the value, the first three avatars; none for
  // an empty list.
  static std::shared_ptr<KWLProfileModel> sponsorRow(const std::shared_ptr<KWLUser>& user,
                                                     const std::vector<std::shared_ptr<KWLUser>>& topSponsors);
  // One campaign row from an element of data.campaigns (a missing value reads as empty).
  static std::shared_ptr<KWLProfileModel> campaignRow(const foundation::Value& campaign);
};
