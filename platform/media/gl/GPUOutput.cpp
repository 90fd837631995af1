/*
 * Holds a stage's targets and its current output framebuffer. Changes to the target list run on
 * the processing queue, so they do not cut into a frame being handed over there, while the mutex
 * covers readers on other threads. targets_ and targetTextureIndices_ run in parallel: entry i of
 * one belongs to entry i of the other.
 */
#include "platform/media/gl/GPUOutput.h"

#include <algorithm>

#include "platform/media/gl/GPUFramebuffer.h"
#include "platform/media/gl/GPUInput.h"
#include "platform/media/gl/GPUProcessingContext.h"

namespace media {

GPUOutput::GPUOutput() = default;
GPUOutput::~GPUOutput() = default;

void GPUOutput::addTarget(std::shared_ptr<GPUInput> target) {
  if (!target) return;
  const int index = target->nextAvailableTextureIndex();
  addTarget(std::move(target), index);
}

// A target already in the list is ignored even when textureIndex differs, so it keeps its first
// index.
void GPUOutput::addTarget(std::shared_ptr<GPUInput> target, int textureIndex) {
  if (!target) return;
  GPUProcessingContext::sharedImageProcessingContext().runSynchronously([&] {
    std::lock_guard lock(mutex_);
    if (std::find(targets_.begin(), targets_.end(), target) != targets_.end()) return;
    targets_.push_back(target);
    targetTextureIndices_.push_back(textureIndex);
  });
}

void GPUOutput::removeTarget(const std::shared_ptr<GPUInput>& target) {
  GPUProcessingContext::sharedImageProcessingContext().runSynchronously([&] {
    std::lock_guard lock(mutex_);
    auto found = std::find(targets_.begin(), targets_.end(), target);
    if (found == targets_.end()) return;
    // The position is taken before the erase invalidates the iterator, and the same entry is then
    // removed from both vectors.
    const auto at = found - targets_.begin();
    targets_.erase(found);
    targetTextureIndices_.erase(targetTextureIndices_.begin() + at);
  });
}

void GPUOutput::removeAllTargets() {
  GPUProcessingContext::sharedImageProcessingContext().runSynchronously([&] {
    std::lock_guard lock(mutex_);
    targets_.clear();
    targetTextureIndices_.clear();
  });
}

std::vector<std::shared_ptr<GPUInput>> GPUOutput::targets() const {
  std::lock_guard lock(mutex_);
  return targets_;
}

std::vector<int> GPUOutput::targetTextureIndices() const {
  std::lock_guard lock(mutex_);
  return targetTextureIndices_;
}

// Copies both vectors under one lock so that they match; calling targets() and
// targetTextureIndices() in turn could straddle a change. Assigning into the caller's vectors
// reuses their capacity.
void GPUOutput::targetsSnapshot(std::vector<std::shared_ptr<GPUInput>>& targets, std::vector<int>& indices) const {
  std::lock_guard lock(mutex_);
  targets.assign(targets_.begin(), targets_.end());
  indices.assign(targetTextureIndices_.begin(), targetTextureIndices_.end());
}

std::shared_ptr<GPUFramebuffer> GPUOutput::framebufferForOutput() const {
  std::lock_guard lock(mutex_);
  return outputFramebuffer_;
}

// Drops the reference without unlocking; the caller unlocks the framebuffer itself.
void GPUOutput::removeOutputFramebuffer() {
  std::lock_guard lock(mutex_);
  outputFramebuffer_.reset();
}

void GPUOutput::setOutputFramebuffer(std::shared_ptr<GPUFramebuffer> framebuffer) {
  std::lock_guard lock(mutex_);
  outputFramebuffer_ = std::move(framebuffer);
}

}  // namespace media
