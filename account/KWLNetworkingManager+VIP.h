#pragma once
// The server's VIP verification operations: the user's application, and a new submission
// of the bio with its pictures as a signed multipart POST (each picture JPEG-encoded at
// quality 0.8, full size, as "image.jpeg" in "credential_file<position>"). Both yield the
// record the reply carries as "vip" (at the top level, else in "data"); null when absent.
//
// Cold signals of one request that yield one value and complete, or fail with the API
// client's error after its 401 rule. Main queue only; at each subscription the pictures are
// read and encoded on the verification pictures' queue, and the request is sent once they are.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/rx/Signal.h"

class KWLMedia;
class KWLVIP;

class KWLNetworkingManagerVIP {
 public:
  static constexpr double kJpegQuality = 0.8;
  // The most pictures a submission sends (the form's own limit); later entries are left out.
  static constexpr std::size_t kMaxCredentialPictures = 3;

  // "/api/v4/vipMe".
  static rx::Signal<std::shared_ptr<KWLVIP>> vipME();
  // "/api/v4/updateVIP": "vip_id" and "bio" only when given. A picture is the entry's
  // local image, else the image cache's copy of its URL; an entry with neither is left
  // out and the later entries keep their positions.
  static rx::Signal<std::shared_ptr<KWLVIP>> uploadVIPInfoWithVIPID(
      std::optional<std::int64_t> vipID, const std::optional<std::string>& introduction,
      const std::vector<std::shared_ptr<KWLMedia>>& credentialImages);
};
