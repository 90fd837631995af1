/*
 * Relinks the stages into the requested shape and records it in shape_. The add methods check for
 * the stages they need before unlinking anything, so a request that lacks one leaves the earlier
 * links and shape as they were.
 */
#include "streaming/filters/KWLGPUImageChain.h"

#include "streaming/filters/KWLGPUImageBeautyFilter.h"
#include "streaming/filters/KWLGPUImageRawDataInput.h"
#include "streaming/filters/KWLGPUImageVideoOutput.h"

KWLGPUImageChain::KWLGPUImageChain(std::shared_ptr<KWLGPUImageRawDataInput> input,
                                   std::shared_ptr<KWLGPUImageBeautyFilter> filter,
                                   std::shared_ptr<KWLGPUImageVideoOutput> output,
                                   std::shared_ptr<media::GPUInput> preview, bool filterAllowed,
                                   KWLBeautyFilterPath filterPath)
    : input_(std::move(input)),
      filter_(std::move(filter)),
      output_(std::move(output)),
      preview_(std::move(preview)),
      filterAllowed_(filterAllowed),
      filterPath_(filterPath) {}

void KWLGPUImageChain::removeGPUImageTargets() {
  // The filter's targets go too, even for shapes without it; otherwise it would stay linked to the
  // output and the preview.
  if (input_) input_->removeAllTargets();
  if (filter_) filter_->removeAllTargets();
  shape_ = Shape::None;
}

void KWLGPUImageChain::addGPUImageTargetsWithFilter() {
  if (!filterAllowed_) {
    addGPUImageTargets();
    return;
  }
  if (filterRunsOnCPU()) {
    // The shape is still recorded as WithFilter here, although neither the filter nor the video
    // output is linked.
    if (!preview_ || !input_) return;
    removeGPUImageTargets();
    input_->addTarget(preview_);
    shape_ = Shape::WithFilter;
    return;
  }
  // Without an allowed filter the plain shape was already chosen above; a missing filter stage, by
  // contrast, changes nothing.
  if (!preview_ || !output_ || !filter_ || !input_) return;
  removeGPUImageTargets();
  input_->addTarget(filter_);
  filter_->addTarget(output_);
  filter_->addTarget(preview_);
  shape_ = Shape::WithFilter;
}

void KWLGPUImageChain::addGPUImageTargets() {
  if (!preview_ || !output_ || !input_) return;
  removeGPUImageTargets();
  input_->addTarget(output_);
  input_->addTarget(preview_);
  shape_ = Shape::Plain;
}

void KWLGPUImageChain::addGPUImageTargetsForGoPro() {
  if (!preview_ || !input_) return;
  removeGPUImageTargets();
  input_->addTarget(preview_);
  shape_ = Shape::GoPro;
}
