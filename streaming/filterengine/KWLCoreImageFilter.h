#pragma once
// A small stand-in for the platform's image-filter objects, on the CPU over BGRA pictures:
// a filter has a name, numeric parameters with the platform's defaults, an input picture and
// makes a new output picture. Known names: "CIPhotoEffectInstant" (our own faded, warm
// curve), "CIFaceBalance" (at its defaults the picture unchanged), "CIColorControls"
// (inputSaturation 1, inputBrightness 0, inputContrast 1), "CIGaussianBlur" (inputRadius 10,
// a separable Gaussian of that sigma, edges clamped). Any other name gives no output.
// One thread at a time per filter.
#include <map>
#include <memory>
#include <string>

namespace media {
class PixelBuffer;
}

class KWLCoreImageFilter {
 public:
  explicit KWLCoreImageFilter(std::string name);
  static std::shared_ptr<KWLCoreImageFilter> filterWithName(const std::string& name) {
    return std::make_shared<KWLCoreImageFilter>(name);
  }

  const std::string& name() const { return name_; }
  void setValue(const std::string& key, double value) { parameters_[key] = value; }
  double value(const std::string& key) const;
  void setInputImage(std::shared_ptr<const media::PixelBuffer> image) { input_ = std::move(image); }
  // A new picture, or null without an input or for an unknown filter.
  std::shared_ptr<media::PixelBuffer> outputImage() const;

 private:
  std::string name_;
  std::map<std::string, double> parameters_;
  std::shared_ptr<const media::PixelBuffer> input_;
};
