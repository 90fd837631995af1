#pragma once
// Capture devices as the capture framework presents them: cameras at a position (front,
// back) with the session presets they support, an active format (frame-rate ranges, zoom
// limits), focus and exposure points of interest and modes, zoom factor, torch and frame
// durations, all changed only inside lockForConfiguration / unlockForConfiguration. A
// camera's pictures come from its source: the synthetic test picture, or a device read
// through libavdevice. The default list is a rear and a front synthetic camera; tests and
// the configuration replace it with setDevices. Microphones are audio devices: one default
// microphone that reads Microphone::current(), or none (setAudioDevices). Any thread
// (state behind one lock).
#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/media/CaptureSource.h"

namespace media {

class Microphone;

enum class CaptureMediaType { Unknown = 0, Video, Audio };

enum class CaptureDevicePosition { Unspecified = 0, Back = 1, Front = 2 };
enum class CaptureSessionPreset { Unknown = 0, Low, Preset352x288, Preset640x480, Preset1280x720, Preset1920x1080 };
enum class CaptureFocusMode { Locked = 0, AutoFocus = 1, ContinuousAutoFocus = 2 };
enum class CaptureExposureMode { Locked = 0, AutoExpose = 1, ContinuousAutoExposure = 2 };
enum class CaptureTorchMode { Off = 0, On = 1, Auto = 2 };

// "low", "352x288", "640x480", "1280x720", "1920x1080" ("" for Unknown).
const char* captureSessionPresetName(CaptureSessionPreset preset);
// The picture size a preset captures (low: 192 x 144).
void captureSessionPresetSize(CaptureSessionPreset preset, int& width, int& height);

struct CaptureFrameRateRange {
  double minFrameRate = 1;
  double maxFrameRate = 30;
};

struct CaptureDeviceFormat {
  std::vector<CaptureFrameRateRange> videoSupportedFrameRateRanges{{1, 30}};
  double videoMaxZoomFactor = 16;
  double videoZoomFactorUpscaleThreshold = 2;  // above this the picture is upscaled
};

struct CapturePoint {
  double x = 0.5;
  double y = 0.5;
  bool operator==(const CapturePoint&) const = default;
};

class CaptureDevice {
 public:
  struct Configuration {
    CaptureMediaType mediaType = CaptureMediaType::Video;
    CaptureDevicePosition position = CaptureDevicePosition::Back;
    std::string name = "Synthetic Camera";
    CaptureSource source;                    // cameras
    std::shared_ptr<Microphone> microphone;  // audio devices; empty: Microphone::current() when capture starts
    std::set<CaptureSessionPreset> presets{CaptureSessionPreset::Low, CaptureSessionPreset::Preset352x288,
                                           CaptureSessionPreset::Preset640x480, CaptureSessionPreset::Preset1280x720,
                                           CaptureSessionPreset::Preset1920x1080};
    CaptureDeviceFormat format;
    bool focusPointOfInterestSupported = true;
    bool exposurePointOfInterestSupported = true;
    std::set<CaptureFocusMode> focusModes{CaptureFocusMode::Locked, CaptureFocusMode::AutoFocus,
                                          CaptureFocusMode::ContinuousAutoFocus};
    std::set<CaptureExposureMode> exposureModes{CaptureExposureMode::Locked, CaptureExposureMode::ContinuousAutoExposure};
    bool hasTorch = false;
    bool canLock = true;  // false: lockForConfiguration fails (another app holds the camera)
  };

  explicit CaptureDevice(Configuration configuration);

  // The cameras.
  static std::vector<std::shared_ptr<CaptureDevice>> devices();
  static void setDevices(std::vector<std::shared_ptr<CaptureDevice>> devices);
  // A rear camera and a front camera (the front one without torch and without 1920x1080).
  static std::vector<std::shared_ptr<CaptureDevice>> defaultDevices();
  // Puts `camera` in the list in place of the cameras at its position, keeping the others.
  static void replaceDevicesAtPosition(std::shared_ptr<CaptureDevice> camera);
  // The audio devices. By default the one microphone (the same device every time); an
  // empty list is a device without a microphone, or one the user did not allow.
  static void setAudioDevices(std::vector<std::shared_ptr<CaptureDevice>> devices);
  static std::vector<std::shared_ptr<CaptureDevice>> defaultAudioDevices();
  // Video: the cameras; audio: the audio devices.
  static std::vector<std::shared_ptr<CaptureDevice>> devicesWithMediaType(CaptureMediaType type);
  static std::shared_ptr<CaptureDevice> defaultDeviceWithMediaType(CaptureMediaType type);

  // A camera read through libavdevice, from a configuration section:
  //   {"format": "v4l2", "device": "/dev/video0", "position": "back" | "front",
  //    "name": "...", "options": {"input_format": "mjpeg", ...}}
  // Every key may be left out (the values above are the defaults); a key of the wrong
  // type or value is an error that names it.
  static foundation::Result<Configuration> cameraConfigurationFromValue(const nlohmann::json& section);

  CaptureMediaType mediaType() const { return config_.mediaType; }
  bool hasMediaType(CaptureMediaType type) const { return config_.mediaType == type; }
  CaptureDevicePosition position() const { return config_.position; }
  const std::string& localizedName() const { return config_.name; }
  const CaptureSource& source() const { return config_.source; }
  // What an audio device reads (nullptr for cameras).
  std::shared_ptr<Microphone> microphone() const;
  bool supportsAVCaptureSessionPreset(CaptureSessionPreset preset) const;
  CaptureDeviceFormat activeFormat() const { return config_.format; }

  bool lockForConfiguration(std::string* error = nullptr);
  void unlockForConfiguration();
  bool isLockedForConfiguration() const;
  void setCanLock(bool canLock);

  // The setters answer false and change nothing when the device is not locked or does not
  // support the value.
  bool isFocusPointOfInterestSupported() const { return config_.focusPointOfInterestSupported; }
  bool isFocusModeSupported(CaptureFocusMode mode) const { return config_.focusModes.count(mode) > 0; }
  CapturePoint focusPointOfInterest() const;
  bool setFocusPointOfInterest(CapturePoint point);
  CaptureFocusMode focusMode() const;
  bool setFocusMode(CaptureFocusMode mode);

  bool isExposurePointOfInterestSupported() const { return config_.exposurePointOfInterestSupported; }
  bool isExposureModeSupported(CaptureExposureMode mode) const { return config_.exposureModes.count(mode) > 0; }
  CapturePoint exposurePointOfInterest() const;
  bool setExposurePointOfInterest(CapturePoint point);
  CaptureExposureMode exposureMode() const;
  bool setExposureMode(CaptureExposureMode mode);

  bool isSubjectAreaChangeMonitoringEnabled() const;
  bool setSubjectAreaChangeMonitoringEnabled(bool on);

  double videoZoomFactor() const;
  // Between 1 and the format's maximum.
  bool setVideoZoomFactor(double factor);

  // Frame durations as frame rates (frames per second; 0 while never set).
  double activeMinFrameRate() const;
  double activeMaxFrameRate() const;
  bool setActiveFrameRate(double framesPerSecond);

  bool hasTorch() const { return config_.hasTorch; }
  bool isTorchModeSupported(CaptureTorchMode mode) const { return config_.hasTorch || mode == CaptureTorchMode::Off; }
  CaptureTorchMode torchMode() const;
  bool setTorchMode(CaptureTorchMode mode);

  // How many changes were applied (for tests that check that nothing changed).
  int appliedChangeCount() const;

 private:
  bool changeAllowed() const;  // under mutex_
  Configuration config_;
  mutable std::mutex mutex_;
  bool locked_ = false;
  CapturePoint focusPoint_, exposurePoint_;
  CaptureFocusMode focusMode_ = CaptureFocusMode::ContinuousAutoFocus;
  CaptureExposureMode exposureMode_ = CaptureExposureMode::ContinuousAutoExposure;
  bool subjectAreaMonitoring_ = false;
  double zoom_ = 1;
  double minRate_ = 0, maxRate_ = 0;
  CaptureTorchMode torch_ = CaptureTorchMode::Off;
  int changes_ = 0;
};

// A capture input on one device.
class CaptureDeviceInput {
 public:
  explicit CaptureDeviceInput(std::shared_ptr<CaptureDevice> device) : device_(std::move(device)) {}
  static std::shared_ptr<CaptureDeviceInput> deviceInputWithDevice(std::shared_ptr<CaptureDevice> device) {
    return device ? std::make_shared<CaptureDeviceInput>(std::move(device)) : nullptr;
  }
  const std::shared_ptr<CaptureDevice>& device() const { return device_; }

 private:
  std::shared_ptr<CaptureDevice> device_;
};

}  // namespace media
