/*
 * Settles on one path by trying sources in order: the caller's request, the environment, then the
 * GL renderer. Unknown is what passes the decision on to the next source.
 */
#include "streaming/filters/KWLBeautyFilterPath.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/media/gl/GLContext.h"

KWLBeautyFilterPath beautyFilterPathNamed(const std::string& text) {
  std::string lower = text;
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which
  // plain char can hold for non-ASCII bytes.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower == "gpu") return KWLBeautyFilterPath::GPU;
  if (lower == "cpu") return KWLBeautyFilterPath::CPU;
  return KWLBeautyFilterPath::Unknown;
}

const char* beautyFilterPathName(KWLBeautyFilterPath path) {
  switch (path) {
    case KWLBeautyFilterPath::GPU: return "gpu";
    case KWLBeautyFilterPath::CPU: return "cpu";
    case KWLBeautyFilterPath::Unknown: break;
  }
  return "unknown";
}

KWLBeautyFilterPath chooseBeautyFilterPath(KWLBeautyFilterPath requested) {
  if (requested != KWLBeautyFilterPath::Unknown) return requested;
  if (const char* forced = std::getenv("KWL_BEAUTY_FILTER")) {
    const auto path = beautyFilterPathNamed(forced);
    // An unrecognised value counts as unset, so a misspelling falls through to the renderer check.
    if (path != KWLBeautyFilterPath::Unknown) return path;
  }
  return media::GLContext::softwareRenderer() ? KWLBeautyFilterPath::CPU : KWLBeautyFilterPath::GPU;
}
