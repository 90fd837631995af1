#pragma once
// Verification pictures on their way to the server: read, decoded and encoded as JPEG on a
// serial queue of their own, one at a time, never on the main thread; the request is built
// on the main queue once their bytes are there.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/rx/Signal.h"

namespace foundation {
class DispatchQueue;
}
namespace net {
struct MultipartForm;
}

// Multipart file parts in order: the part's name and its JPEG bytes.
using KWLAuthJpegParts = std::vector<std::pair<std::string, std::string>>;

// The queue that encodes verification pictures (tests hold it to see what waits for it).
foundation::DispatchQueue& kwl_authPictureQueue();

// A cold signal: each subscription runs `encode` on kwl_authPictureQueue() and sends its
// parts on the main queue, then completes. Disposed of before, it sends nothing and stops
// between pictures when `encode` asks `stopped`.
rx::Signal<std::shared_ptr<const KWLAuthJpegParts>> kwl_authJpegParts(
    std::function<KWLAuthJpegParts(const std::function<bool()>& stopped)> encode);

// Adds each part as a file "image.jpeg" of type image/jpeg.
void kwl_addAuthJpegParts(net::MultipartForm& form, const KWLAuthJpegParts& parts);
