/*
 * Turns each incoming texture into a BGRA sample buffer for the delegate, on a GL context and
 * queue of its own. The processing queue calls setInputFramebuffer and then newFrameReadyAtTime,
 * which finishes pending GL work and posts the locked input to the other queue. There outputFrame
 * either reads the input directly or renders it into the stage's own framebuffer first, then
 * copies the pixels into a pooled picture. Pictures and sample buffers are reused once the
 * receiver has let go of them.
 */
#include "streaming/filters/KWLGPUImageVideoOutput.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <mutex>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/media/PixelBuffer.h"
#include "platform/media/PixelBufferPool.h"
#include "platform/media/SampleBuffer.h"
#include "platform/media/gl/GLProgram.h"
#include "platform/media/gl/GPUFramebuffer.h"
#include "platform/media/gl/GPUProcessingContext.h"
#include "platform/media/gl/GPUShaders.h"
#include "streaming/filters/KWLGPUImageVideoOutputDelegate.h"

#ifndef GL_PACK_ROW_LENGTH_NV
#define GL_PACK_ROW_LENGTH_NV 0x0D02
#endif

namespace {
// Two triangles as a strip: bottom left, bottom right, top left, top right.
constexpr float kSquareVertices[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
constexpr std::size_t kSampleBufferPoolSize = 6;
}  // namespace

KWLGPUImageVideoOutput::KWLGPUImageVideoOutput(media::GPUSize size)
    : videoSize_(size), pixelBuffers_(std::make_unique<media::PixelBufferPool>(size.pixelWidth(), size.pixelHeight())) {
  // The context shares objects with the processing context, so input textures can be used here
  // without a copy.
  _movieWriterContext = media::GPUProcessingContext::makeSharingContext("GPU Video Output Queue");
  auto context = _movieWriterContext;
  context->runSynchronously([&] {
    // Construction does not fail without a context; the reason is kept in programLog_ and
    // outputFrame skips its frames.
    if (!context->isValid()) {
      programLog_ = "no GL context: " + context->error();
      return;
    }
    context->useAsCurrentContext();
    // Without fast texture upload the picture is read back, so the program swaps red and
    // blue and an RGBA read gives BGRA bytes.
    auto program = context->programForVertexShaderString(
        media::kGPUVertexShaderString(), media::GPUProcessingContext::supportsFastTextureUpload()
                                             ? media::kGPUPassthroughFragmentShaderString()
                                             : media::kGPUColorSwizzlingFragmentShaderString());
    // A program from the context may be linked already, and then needs no attributes added.
    if (!program->isInitialized()) {
      program->addAttribute("position");
      program->addAttribute("inputTextureCoordinate");
      if (!program->link()) {
        programLog_ = program->programLog() + program->fragmentShaderLog() + program->vertexShaderLog();
        foundation::logWarning("KWLGPUImageVideoOutput", "program did not link");
        return;  // frames are still drawn (cleared) and handed on
      }
    }
    // Set only after a successful link, so a null program tells the render pass to stop after
    // clearing.
    colorSwizzlingProgram_ = std::move(program);
    colorSwizzlingPositionAttribute_ = colorSwizzlingProgram_->attributeIndex("position");
    colorSwizzlingTextureCoordinateAttribute_ = colorSwizzlingProgram_->attributeIndex("inputTextureCoordinate");
    colorSwizzlingInputTextureUniform_ = colorSwizzlingProgram_->uniformIndex("inputImageTexture");
    context->setContextShaderProgram(colorSwizzlingProgram_.get());
    // Enabled once, as this is context state; each render only sets the pointers.
    glEnableVertexAttribArray(static_cast<GLuint>(colorSwizzlingPositionAttribute_));
    glEnableVertexAttribArray(static_cast<GLuint>(colorSwizzlingTextureCoordinateAttribute_));
  });
}

KWLGPUImageVideoOutput::~KWLGPUImageVideoOutput() {
  // The context, input and GL names are moved or copied into the closure, which does not touch
  // this object: it may run on the global queue after the destructor has returned.
  auto context = std::move(_movieWriterContext);
  if (!context) return;
  auto input = std::move(firstInputFramebuffer_);
  const unsigned framebuffer = movieFramebuffer_, renderbuffer = movieRenderbuffer_, readFramebuffer = readFramebuffer_;
  auto release = [context, input, framebuffer, renderbuffer, readFramebuffer]() mutable {
    context->runSynchronously([&] {
      context->useAsCurrentContext();
      if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
      if (readFramebuffer) glDeleteFramebuffers(1, &readFramebuffer);
      if (renderbuffer) glDeleteRenderbuffers(1, &renderbuffer);
    });
    if (input) input->unlock();
    // Drops the closure's reference here, off the context's own queue.
    context.reset();
  };
  // The last reference may go on the stage's own queue, which cannot join itself.
  if (context->isOnContextQueue()) {
    foundation::globalQueue().async(std::move(release));
  } else {
    release();
  }
}

std::shared_ptr<KWLGPUImageVideoOutputDelegate> KWLGPUImageVideoOutput::delegate() const {
  std::lock_guard lock(delegateMutex_);
  return _delegate.lock();
}

void KWLGPUImageVideoOutput::setDelegate(std::weak_ptr<KWLGPUImageVideoOutputDelegate> delegate) {
  std::lock_guard lock(delegateMutex_);
  _delegate = std::move(delegate);
}

void KWLGPUImageVideoOutput::setMovieWriterContext(std::shared_ptr<media::GPUProcessingContext> context) {
  // A null context is ignored and the present one stays.
  if (context) _movieWriterContext = std::move(context);
}

void KWLGPUImageVideoOutput::setInputFramebuffer(std::shared_ptr<media::GPUFramebuffer> framebuffer, int) {
  // The stage holds one lock on its pending input. It is given back here on replacement, after the
  // frame is output, or in the destructor.
  if (firstInputFramebuffer_) firstInputFramebuffer_->unlock();
  firstInputFramebuffer_ = std::move(framebuffer);
  if (firstInputFramebuffer_) firstInputFramebuffer_->lock();
}

void KWLGPUImageVideoOutput::setInputRotation(media::GPURotationMode rotation, int) { inputRotation_.store(rotation); }

void KWLGPUImageVideoOutput::newFrameReadyAtTime(std::int64_t frameTimeUs, int) {
  // Taking the pointer also takes over its lock, so each path below has to unlock exactly once.
  auto input = std::move(firstInputFramebuffer_);
  firstInputFramebuffer_.reset();
  if (!input) return;
  // The other context reads the texture: the work queued on this one must be done first.
  glFinish();
  // A queued frame does not keep the stage alive. If the stage is gone the frame is skipped but
  // the input is still unlocked. If the block holds the last reference, the destructor runs on the
  // context's queue, the case it checks for.
  std::weak_ptr<KWLGPUImageVideoOutput> weakSelf = weak_from_this();
  auto context = _movieWriterContext;
  if (!context) {
    input->unlock();
    return;
  }
  context->runAsynchronously([weakSelf, input = std::move(input), frameTimeUs] {
    auto self = weakSelf.lock();
    if (self) self->outputFrame(input, frameTimeUs);
    input->unlock();
  });
}

void KWLGPUImageVideoOutput::outputFrame(const std::shared_ptr<media::GPUFramebuffer>& input, std::int64_t frameTimeUs) {
  if (!_movieWriterContext->isValid() || !_movieWriterContext->useAsCurrentContext()) return;
  // Unturned input of the output's own size: the render pass would only swap red and blue,
  // which a BGRA read of the input does as well, without a pass over the picture.
  const bool readInputDirectly = !media::GPUProcessingContext::supportsFastTextureUpload() &&
                                 inputRotation_.load() == media::GPURotationMode::NoRotation &&
                                 input->size().pixelWidth() == videoSize_.pixelWidth() &&
                                 input->size().pixelHeight() == videoSize_.pixelHeight() && input->texture() != 0;
  // Both branches leave a framebuffer bound that holds the picture, which glReadPixels below reads
  // from.
  if (readInputDirectly) {
    bindInputForReading(*input);
  } else {
    setFilterFBO();
    renderAtInternalSizeUsingFramebuffer(input);
  }

  // Sample buffers that came back: let their pictures go back to the picture pool.
  for (auto& sample : sampleBuffers_) {
    // A count of 1 means that only the pool refers to the sample, so no receiver can still be
    // reading its picture. This comes before create() so that the picture can be used again for
    // this frame.
    if (sample.use_count() == 1) sample->pixelBuffer.reset();
  }
  std::shared_ptr<media::PixelBuffer> picture = pixelBuffers_->create();
  // Without a picture of exactly the output size the frame is counted as lost and the delegate is
  // not called.
  if (!picture || picture->width() != videoSize_.pixelWidth() || picture->height() != videoSize_.pixelHeight()) {
    lost_.fetch_add(1);
    return;
  }
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  const bool padded = picture->bytesPerRow() != picture->width() * 4;
  // Row length is given in pixels: 1080 pixels with a stride of 4352 bytes give 1088. It is set
  // back to 0 after the read, so later reads are not affected.
  if (padded) glPixelStorei(GL_PACK_ROW_LENGTH_NV, picture->bytesPerRow() / 4);
  // The swizzling program has already swapped red and blue, so its result is read as RGBA; an
  // input read directly needs the swap from the BGRA format instead.
  glReadPixels(0, 0, picture->width(), picture->height(), readInputDirectly ? GL_BGRA_EXT : GL_RGBA, GL_UNSIGNED_BYTE,
               picture->baseAddress());
  if (padded) glPixelStorei(GL_PACK_ROW_LENGTH_NV, 0);
  if (readInputDirectly) {
    // The input texture goes back to the pipeline's cache: leave no attachment to it.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  }

  auto sample = freeSampleBuffer();
  sample->kind = media::SampleBuffer::Kind::Video;
  sample->pixelBuffer = std::move(picture);
  sample->presentationTimeUs = frameTimeUs;
  // Only a presentation time comes with the frame, so duration and decode time are marked invalid.
  sample->durationUs = media::SampleBuffer::kInvalidTimeUs;
  sample->decodeTimeUs = media::SampleBuffer::kInvalidTimeUs;
  sample->dataReady = true;
  // The shared pointer keeps the delegate alive during the call, and no lock is held meanwhile.
  // With no delegate the frame is not counted as delivered.
  if (auto receiver = delegate()) {
    delivered_.fetch_add(1);
    // Moved, so this method keeps no reference and the count can fall back to 1 when the receiver
    // is done.
    receiver->dataOutput(std::move(sample));
  }
}

std::shared_ptr<media::SampleBuffer> KWLGPUImageVideoOutput::freeSampleBuffer() {
  for (auto& sample : sampleBuffers_) {
    // The caller overwrites the timing, picture and state fields, so a reused sample carries none
    // of those over.
    if (sample.use_count() == 1) return sample;
  }
  auto sample = std::make_shared<media::SampleBuffer>();
  // Once six samples are pooled and all are in use, a further one is handed out without being
  // stored and is freed with its last reference.
  if (sampleBuffers_.size() < kSampleBufferPoolSize) sampleBuffers_.push_back(sample);
  return sample;
}

// Needs the stage's context to be current; setFilterFBO calls it for the first frame that has to
// be rendered.
void KWLGPUImageVideoOutput::createDataFBO() {
  glActiveTexture(GL_TEXTURE1);
  glGenFramebuffers(1, &movieFramebuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, movieFramebuffer_);
  glGenRenderbuffers(1, &movieRenderbuffer_);
  glBindRenderbuffer(GL_RENDERBUFFER, movieRenderbuffer_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, videoSize_.pixelWidth(), videoSize_.pixelHeight());
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, movieRenderbuffer_);
  // An incomplete framebuffer is only logged; the handles stay set, so creation is not repeated
  // for each frame.
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    foundation::logWarning("KWLGPUImageVideoOutput", "output framebuffer incomplete");
  }
}

void KWLGPUImageVideoOutput::bindInputForReading(const media::GPUFramebuffer& input) {
  // One framebuffer object serves all direct reads; only its texture attachment changes from frame
  // to frame.
  if (!readFramebuffer_) glGenFramebuffers(1, &readFramebuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, readFramebuffer_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, input.texture(), 0);
}

void KWLGPUImageVideoOutput::destroyDataFBO() {
  auto context = _movieWriterContext;
  if (!context) return;
  context->runSynchronously([&] {
    context->useAsCurrentContext();
    if (movieFramebuffer_) glDeleteFramebuffers(1, &movieFramebuffer_);
    if (movieRenderbuffer_) glDeleteRenderbuffers(1, &movieRenderbuffer_);
    // Zero handles make setFilterFBO create the framebuffer again for the next rendered frame.
    movieFramebuffer_ = movieRenderbuffer_ = 0;
  });
}

void KWLGPUImageVideoOutput::setFilterFBO() {
  if (!movieFramebuffer_) createDataFBO();
  glBindFramebuffer(GL_FRAMEBUFFER, movieFramebuffer_);
  // The viewport is the output size whatever the input's size, so an input of another size is
  // scaled to fill it.
  glViewport(0, 0, videoSize_.pixelWidth(), videoSize_.pixelHeight());
}

void KWLGPUImageVideoOutput::renderAtInternalSizeUsingFramebuffer(const std::shared_ptr<media::GPUFramebuffer>& framebuffer) {
  _movieWriterContext->setContextShaderProgram(colorSwizzlingProgram_.get());
  // The red shows only when nothing is drawn over it, that is, without a linked program or an
  // input.
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (colorSwizzlingProgram_ && framebuffer) {
    const auto& textureCoordinates = media::textureCoordinatesForRotation(inputRotation_.load());
    glActiveTexture(GL_TEXTURE4);
    glBindTexture(GL_TEXTURE_2D, framebuffer->texture());
    // The sampler value matches GL_TEXTURE4, to which the input is bound.
    glUniform1i(colorSwizzlingInputTextureUniform_, 4);
    glVertexAttribPointer(static_cast<GLuint>(colorSwizzlingPositionAttribute_), 2, GL_FLOAT, GL_FALSE, 0, kSquareVertices);
    glVertexAttribPointer(static_cast<GLuint>(colorSwizzlingTextureCoordinateAttribute_), 2, GL_FLOAT, GL_FALSE, 0,
                          textureCoordinates.data());
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  }
  // Waits until the input has been read completely, because the caller unlocks it afterwards and
  // the other context may then draw into it.
  glFinish();
}
