#pragma once
// Where the recorder runs the beauty filter: the GL chain, or the processor
// (media::CPUBeautyFilter) on the recorder's writing queue. The GL chain wherever the GL
// renderer is a hardware one; the processor where it is a software rasteriser (llvmpipe,
// softpipe), which would spend several cores drawing the GL program. The environment
// variable KWL_BEAUTY_FILTER=gpu or =cpu forces either (tests and benchmarks). Any thread.
#include <string>

enum class KWLBeautyFilterPath {
  Unknown = 0,  // not chosen: the environment, then the renderer decide
  GPU,
  CPU,
};

// The path for a request: a request other than Unknown stands; otherwise
// KWL_BEAUTY_FILTER when it says gpu or cpu; otherwise the renderer's kind.
KWLBeautyFilterPath chooseBeautyFilterPath(KWLBeautyFilterPath requested = KWLBeautyFilterPath::Unknown);
// "gpu", "cpu" or "unknown".
const char* beautyFilterPathName(KWLBeautyFilterPath path);
// The path that "gpu" or "cpu" (any case) names; Unknown for anything else.
KWLBeautyFilterPath beautyFilterPathNamed(const std::string& text);
