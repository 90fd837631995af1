#pragma once
// The filter engine's preview view: the same view as KWLGLKView (fields, defaults, beauty
// program at level 4, mirroring, gravity placement, idle while updates are off), under the
// engine's own name. Threads as KWLGLKView.
#include "streaming/filters/KWLGLKView.h"

class KarvoGLKView : public KWLGLKView {
 public:
  using KWLGLKView::KWLGLKView;
};
