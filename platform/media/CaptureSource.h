#pragma once
// Where a camera's pictures come from: the synthetic test picture, or a device read through
// libavdevice, named by its input format ("v4l2") and URL ("/dev/video0"), with extra
// demuxer options ("input_format": "mjpeg", ...). A plain value; any thread.
#include <string>
#include <utility>
#include <vector>

namespace media {

enum class CaptureSourceKind { Unknown = 0, Synthetic, AVDevice };

struct CaptureSource {
  CaptureSourceKind kind = CaptureSourceKind::Synthetic;
  std::string inputFormat = "v4l2";
  std::string url = "/dev/video0";
  std::vector<std::pair<std::string, std::string>> options;

  static CaptureSource avDevice(std::string inputFormat, std::string url,
                                std::vector<std::pair<std::string, std::string>> options = {}) {
    return {CaptureSourceKind::AVDevice, std::move(inputFormat), std::move(url), std::move(options)};
  }
};

}  // namespace media
