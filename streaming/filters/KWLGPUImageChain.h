#pragma once
// The links of the recorder's GPU chain in one of its shapes:
//   with filter: raw-data input -> beauty filter -> {video output, preview}
//                (filter on the processor: raw-data input -> preview; the recorder
//                uploads the filtered picture and encodes it without the chain)
//   plain:       raw-data input -> {video output, preview}
//   GoPro:       raw-data input -> preview
// Every change first removes all targets of the input and the filter. On devices that
// cannot afford the filter (`filterAllowed` false) a request for the filter gives the plain
// shape. A shape is linked only when its stages exist. Any thread; one caller at a time.
#include <memory>

#include "streaming/filters/KWLBeautyFilterPath.h"

class KWLGPUImageRawDataInput;
class KWLGPUImageBeautyFilter;
class KWLGPUImageVideoOutput;

namespace media {
class GPUInput;
}

class KWLGPUImageChain {
 public:
  enum class Shape { None = 0, WithFilter, Plain, GoPro };

  KWLGPUImageChain(std::shared_ptr<KWLGPUImageRawDataInput> input, std::shared_ptr<KWLGPUImageBeautyFilter> filter,
                   std::shared_ptr<KWLGPUImageVideoOutput> output, std::shared_ptr<media::GPUInput> preview,
                   bool filterAllowed, KWLBeautyFilterPath filterPath = KWLBeautyFilterPath::GPU);

  void addGPUImageTargetsWithFilter();
  void addGPUImageTargets();
  void addGPUImageTargetsForGoPro();
  void removeGPUImageTargets();
  Shape shape() const { return shape_; }
  // Whether the with-filter shape leaves the filtering to the processor.
  bool filterRunsOnCPU() const { return filterPath_ == KWLBeautyFilterPath::CPU; }

  const std::shared_ptr<KWLGPUImageRawDataInput>& rawDataInput() const { return input_; }
  const std::shared_ptr<KWLGPUImageBeautyFilter>& beautyFilter() const { return filter_; }
  const std::shared_ptr<KWLGPUImageVideoOutput>& videoOutput() const { return output_; }
  const std::shared_ptr<media::GPUInput>& preview() const { return preview_; }

 private:
  std::shared_ptr<KWLGPUImageRawDataInput> input_;
  std::shared_ptr<KWLGPUImageBeautyFilter> filter_;
  std::shared_ptr<KWLGPUImageVideoOutput> output_;
  std::shared_ptr<media::GPUInput> preview_;
  bool filterAllowed_;
  KWLBeautyFilterPath filterPath_;
  Shape shape_ = Shape::None;
};
