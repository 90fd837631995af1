#pragma once
// URLs of the image service's transforms. Pure; any thread.
#include <cstdint>
#include <optional>
#include <string>

class KWLQiNiuUtil {
 public:
  // "<url>?imageMogr2/blur/<radius>x<sigma>"; no URL gives only the query part.
  static std::string blurImageURLString(const std::optional<std::string>& urlString, std::int64_t blur,
                                        std::int64_t sigma);
};
