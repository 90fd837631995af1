/*
 * Appends the blur query to the URL; radius 20 and sigma 5 end it in "20x5".
 */
#include "network/KWLQiNiuUtil.h"

std::string KWLQiNiuUtil::blurImageURLString(const std::optional<std::string>& urlString, std::int64_t blur,
                                             std::int64_t sigma) {
  return urlString.value_or("") + "?imageMogr2/blur/" + std::to_string(blur) + "x" + std::to_string(sigma);
}
