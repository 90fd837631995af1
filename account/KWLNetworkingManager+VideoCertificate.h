#pragma once
// The server's video certificate upload: a signed multipart POST of the recorded MP4 as the
// one part "file" (type "video/mpeg") to "/api/v4/updateVideoCertificate". The video shows
// the user's face: nothing here logs it, and it goes only to the configured API origin.
//
// A cold signal of one request that yields true and completes, or fails with the API
// client's error after its 401 rule. Main queue only.
#include <string>

#include "platform/rx/Signal.h"

class KWLNetworkingManagerVideoCertificate {
 public:
  static rx::Signal<bool> uploadVideoCertificate(std::string videoData, const std::string& fileName);
};
