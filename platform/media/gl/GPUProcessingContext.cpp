/*
 * Pairs one GL context with one serial queue and keeps that context's framebuffer and program
 * caches. Callers put work on the queue with runSynchronously or runAsynchronously, and there make
 * the context current before any GL call. The program cache and the record of the program in use
 * have no lock, so they must be touched on that queue only.
 */
#include "platform/media/gl/GPUProcessingContext.h"

#include <GLES2/gl2.h>

#include <atomic>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/media/gl/GLContext.h"
#include "platform/media/gl/GLProgram.h"
#include "platform/media/gl/GPUFramebufferCache.h"

namespace media {

GPUProcessingContext::GPUProcessingContext(std::string queueLabel, GPUProcessingContext* shareGroupOf)
    : queue_(std::make_unique<foundation::SerialQueue>(std::move(queueLabel))),
      cache_(std::make_shared<GPUFramebufferCache>()) {
  // A failed parent hands its error on and leaves this context invalid as well. Without the check
  // its null context would reach create as if no sharing had been asked for.
  if (shareGroupOf && !shareGroupOf->isValid()) {
    error_ = shareGroupOf->error();
    return;
  }
  context_ = GLContext::create(shareGroupOf ? shareGroupOf->context_.get() : nullptr, &error_);
  if (!context_) foundation::logWarning("GPUProcessingContext", "no GL context: " + error_);
}

GPUProcessingContext::~GPUProcessingContext() {
  // GL objects go with the context current on its queue; then the queue drains and stops.
  queue_->sync([this] {
    if (context_) context_->makeCurrent();
    programs_.clear();
    currentProgram_ = nullptr;
    cache_->purgeAllUnassignedFramebuffers();
    cache_.reset();
    if (context_) GLContext::clearCurrent();
  });
  queue_.reset();
}

namespace {
std::atomic<GPUProcessingContext*> sharedMade{nullptr};
}

GPUProcessingContext& GPUProcessingContext::sharedImageProcessingContext() {
  // Made once and kept for the life of the process: stages hold no reference to it.
  static auto* shared = [] {
    auto* made = new GPUProcessingContext("GPU Processing Queue");
    // Kept beside the function's own static so that drainSharedQueue can see whether the context
    // exists without making it.
    sharedMade.store(made);
    return made;
  }();
  return *shared;
}

void GPUProcessingContext::drainSharedQueue() {
  if (auto* shared = sharedMade.load()) shared->runSynchronously([] {});
}

std::shared_ptr<GPUProcessingContext> GPUProcessingContext::makeSharingContext(std::string queueLabel) {
  return std::make_shared<GPUProcessingContext>(std::move(queueLabel), &sharedImageProcessingContext());
}

bool GPUProcessingContext::useAsCurrentContext() {
  if (!context_) return false;
  if (context_->isCurrent()) return true;
  if (context_->makeCurrent()) return true;
  foundation::logWarning("GPUProcessingContext", "could not make the context current on " + queue_->label());
  return false;
}

bool GPUProcessingContext::setContextShaderProgram(GLProgram* program) {
  if (!useAsCurrentContext()) return false;
  // use() is called only when the program changes. Null just clears the record, so the next
  // program is put in use even if it was the last one.
  if (currentProgram_ != program) {
    currentProgram_ = program;
    if (program) program->use();
  }
  return true;
}

bool GPUProcessingContext::isOnContextQueue() const { return queue_->isCurrent(); }

void GPUProcessingContext::runSynchronously(const std::function<void()>& task) {
  // Waiting on a serial queue from one of its own tasks would deadlock, so the task runs in place.
  if (queue_->isCurrent()) {
    task();
    return;
  }
  queue_->sync(task);
}

void GPUProcessingContext::runAsynchronously(std::function<void()> task) {
  // On the queue the task has finished before this returns; callers cannot count on it running
  // later.
  if (queue_->isCurrent()) {
    task();
    return;
  }
  queue_->async(std::move(task));
}

std::shared_ptr<GLProgram> GPUProcessingContext::programForVertexShaderString(const std::string& vertexShader,
                                                                            const std::string& fragmentShader) {
  // The key is both whole texts, so stages with equal texts share one program, which the map keeps
  // alive until the destructor.
  auto key = std::make_pair(vertexShader, fragmentShader);
  auto found = programs_.find(key);
  if (found != programs_.end()) return found->second;
  auto program = std::make_shared<GLProgram>(vertexShader, fragmentShader);
  programs_.emplace(std::move(key), program);
  return program;
}

}  // namespace media
