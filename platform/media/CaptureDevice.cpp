/*
 * Keeps two process-wide device lists behind one mutex and, behind a mutex in each device, the
 * settings a client may change. A list is filled with its defaults on first use and handed out as
 * a copy of shared pointers, so a caller's copy stays valid when the list is replaced. Apart from
 * canLock, a device's configuration is fixed at construction, which is why its capabilities are
 * read without the mutex. A client takes the configuration lock, calls setters, then unlocks; a
 * refused value leaves the state as it was.
 */
#include "platform/media/CaptureDevice.h"

#include <algorithm>
#include <utility>

#include "platform/foundation/Json.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Value.h"
#include "platform/media/Microphone.h"

namespace media {

namespace {
std::mutex gDevicesMutex;
// The caller holds gDevicesMutex. The vector is never freed, so it can still be used while other
// statics are destroyed at exit. The first call builds the defaults with that mutex held, so
// defaultDevices must not lock it.
std::vector<std::shared_ptr<CaptureDevice>>& deviceList() {
  static auto* list = new std::vector<std::shared_ptr<CaptureDevice>>(CaptureDevice::defaultDevices());
  return *list;
}
std::vector<std::shared_ptr<CaptureDevice>>& audioDeviceList() {
  static auto* list = new std::vector<std::shared_ptr<CaptureDevice>>(CaptureDevice::defaultAudioDevices());
  return *list;
}
}  // namespace

const char* captureSessionPresetName(CaptureSessionPreset preset) {
  switch (preset) {
    case CaptureSessionPreset::Low: return "low";
    case CaptureSessionPreset::Preset352x288: return "352x288";
    case CaptureSessionPreset::Preset640x480: return "640x480";
    case CaptureSessionPreset::Preset1280x720: return "1280x720";
    case CaptureSessionPreset::Preset1920x1080: return "1920x1080";
    case CaptureSessionPreset::Unknown: break;
  }
  return "";
}

void captureSessionPresetSize(CaptureSessionPreset preset, int& width, int& height) {
  switch (preset) {
    case CaptureSessionPreset::Low: width = 192, height = 144; return;
    case CaptureSessionPreset::Preset352x288: width = 352, height = 288; return;
    case CaptureSessionPreset::Preset640x480: width = 640, height = 480; return;
    case CaptureSessionPreset::Preset1280x720: width = 1280, height = 720; return;
    case CaptureSessionPreset::Preset1920x1080: width = 1920, height = 1080; return;
    case CaptureSessionPreset::Unknown: break;
  }
  width = height = 0;
}

CaptureDevice::CaptureDevice(Configuration configuration) : config_(std::move(configuration)) {}

std::vector<std::shared_ptr<CaptureDevice>> CaptureDevice::devices() {
  std::lock_guard lock(gDevicesMutex);
  return deviceList();
}

void CaptureDevice::setDevices(std::vector<std::shared_ptr<CaptureDevice>> devices) {
  std::lock_guard lock(gDevicesMutex);
  deviceList() = std::move(devices);
}

std::vector<std::shared_ptr<CaptureDevice>> CaptureDevice::defaultDevices() {
  Configuration rear;
  rear.position = CaptureDevicePosition::Back;
  rear.name = "Synthetic Back Camera";
  rear.hasTorch = true;
  rear.format.videoSupportedFrameRateRanges = {{3, 30}};
  Configuration front;
  front.position = CaptureDevicePosition::Front;
  front.name = "Synthetic Front Camera";
  front.presets.erase(CaptureSessionPreset::Preset1920x1080);
  front.format.videoSupportedFrameRateRanges = {{3, 30}};
  front.format.videoZoomFactorUpscaleThreshold = 1.5;
  return {std::make_shared<CaptureDevice>(rear), std::make_shared<CaptureDevice>(front)};
}

void CaptureDevice::replaceDevicesAtPosition(std::shared_ptr<CaptureDevice> camera) {
  if (!camera) return;
  std::lock_guard lock(gDevicesMutex);
  auto& list = deviceList();
  // Clears every camera at that position, so several can give way to one. The new one goes to the
  // end: from back, front, replacing the back camera leaves front, back, and
  // defaultDeviceWithMediaType then returns the front one. List entries must not be null, as each
  // is dereferenced here.
  std::erase_if(list, [&](const auto& device) { return device->position() == camera->position(); });
  list.push_back(std::move(camera));
}

std::vector<std::shared_ptr<CaptureDevice>> CaptureDevice::defaultAudioDevices() {
  // Built once and shared, so repeated calls return the same device, unlike defaultDevices, which
  // makes new cameras on each call.
  static const auto microphone = [] {
    Configuration c;
    c.mediaType = CaptureMediaType::Audio;
    c.position = CaptureDevicePosition::Unspecified;
    c.name = "Microphone";
    c.presets.clear();
    c.focusPointOfInterestSupported = c.exposurePointOfInterestSupported = false;
    c.focusModes.clear();
    c.exposureModes.clear();
    return std::make_shared<CaptureDevice>(std::move(c));
  }();
  return {microphone};
}

void CaptureDevice::setAudioDevices(std::vector<std::shared_ptr<CaptureDevice>> devices) {
  std::lock_guard lock(gDevicesMutex);
  audioDeviceList() = std::move(devices);
}

std::vector<std::shared_ptr<CaptureDevice>> CaptureDevice::devicesWithMediaType(CaptureMediaType type) {
  // devices() takes gDevicesMutex itself, so the lock below is left to the audio path; one thread
  // must not lock a std::mutex twice.
  if (type == CaptureMediaType::Video) return devices();
  if (type != CaptureMediaType::Audio) return {};
  std::lock_guard lock(gDevicesMutex);
  return audioDeviceList();
}

std::shared_ptr<CaptureDevice> CaptureDevice::defaultDeviceWithMediaType(CaptureMediaType type) {
  auto list = devicesWithMediaType(type);
  return list.empty() ? nullptr : list.front();
}

foundation::Result<CaptureDevice::Configuration> CaptureDevice::cameraConfigurationFromValue(const nlohmann::json& section) {
  auto invalid = [](const std::string& what) {
    return foundation::Error{"media.capture", 1, "camera configuration: " + what};
  };
  if (!section.is_object()) return invalid("not a dictionary");
  // A key set to null counts as left out, so its default stays.
  auto given = [&](const char* key) {
    const foundation::Value* v = foundation::find(section, key);
    return v && !foundation::isNull(*v) ? v : nullptr;
  };
  Configuration c;
  // Defaults go in first and the keys below overwrite them; an error returns before c is handed
  // out, so no half-read configuration reaches the caller.
  c.source = CaptureSource::avDevice("v4l2", "/dev/video0");
  bool named = false;
  const std::pair<const char*, std::string*> texts[] = {
      {"format", &c.source.inputFormat}, {"device", &c.source.url}, {"name", &c.name}};
  for (const auto& [key, target] : texts) {
    const auto* v = given(key);
    if (!v) continue;
    if (!v->is_string() || v->get_ref<const std::string&>().empty()) {
      return invalid(std::string("\"") + key + "\" must be a non-empty text");
    }
    *target = v->get<std::string>();
    named = named || target == &c.name;
  }
  // Waits until the loop is done, because the name is made from the final device path: {"device":
  // "/dev/video2"} alone gives "Camera /dev/video2".
  if (!named) c.name = "Camera " + c.source.url;
  if (const auto* v = given("position")) {
    const std::string position = v->is_string() ? v->get<std::string>() : "";
    if (position == "back") {
      c.position = CaptureDevicePosition::Back;
    } else if (position == "front") {
      c.position = CaptureDevicePosition::Front;
    } else {
      return invalid("\"position\" must be \"back\" or \"front\"");
    }
  }
  if (const auto* v = given("options")) {
    if (!v->is_object()) return invalid("\"options\" must be a dictionary");
    for (const auto& [key, value] : v->items()) {
      if (value.is_string()) {
        c.source.options.emplace_back(key, value.get<std::string>());
      } else if (foundation::isNumber(value)) {
        // dump() writes the number as JSON text, so 30 is passed on as "30".
        c.source.options.emplace_back(key, value.dump());
      } else {
        return invalid("the option \"" + key + "\" must be a text or a number");
      }
    }
  }
  return c;
}

std::shared_ptr<Microphone> CaptureDevice::microphone() const {
  if (config_.mediaType != CaptureMediaType::Audio) return nullptr;
  return config_.microphone ? config_.microphone : Microphone::current();
}

bool CaptureDevice::supportsAVCaptureSessionPreset(CaptureSessionPreset preset) const {
  return config_.presets.count(preset) > 0;
}

bool CaptureDevice::lockForConfiguration(std::string* error) {
  std::lock_guard lock(mutex_);
  if (!config_.canLock) {
    if (error) *error = "the device is in use and cannot be configured";
    return false;
  }
  // A flag, not a count and not tied to a thread: locking twice succeeds, and one unlock ends it.
  locked_ = true;
  return true;
}

void CaptureDevice::unlockForConfiguration() {
  std::lock_guard lock(mutex_);
  locked_ = false;
}

bool CaptureDevice::isLockedForConfiguration() const {
  std::lock_guard lock(mutex_);
  return locked_;
}

void CaptureDevice::setCanLock(bool canLock) {
  std::lock_guard lock(mutex_);
  config_.canLock = canLock;
}

bool CaptureDevice::changeAllowed() const {
  if (!locked_) foundation::logWarning("CaptureDevice", config_.name + ": changed without the configuration lock; ignored");
  return locked_;
}

// Forms the whole body of a setter: it returns on every path, so nothing may follow it. The mutex
// is held from the check to the assignment, so an unlock from another thread cannot come in
// between. The configuration lock is tested first, so a call without it logs a warning even when
// the value is unsupported. changes_ also rises when the new value equals the old one.
#define KWL_DEVICE_SETTER(cond, assign) \
  std::lock_guard lock(mutex_);         \
  if (!changeAllowed() || !(cond)) return false; \
  assign;                               \
  ++changes_;                           \
  return true

CapturePoint CaptureDevice::focusPointOfInterest() const { std::lock_guard lock(mutex_); return focusPoint_; }
bool CaptureDevice::setFocusPointOfInterest(CapturePoint p) {
  KWL_DEVICE_SETTER(config_.focusPointOfInterestSupported, focusPoint_ = p);
}
CaptureFocusMode CaptureDevice::focusMode() const { std::lock_guard lock(mutex_); return focusMode_; }
bool CaptureDevice::setFocusMode(CaptureFocusMode m) { KWL_DEVICE_SETTER(config_.focusModes.count(m) > 0, focusMode_ = m); }
CapturePoint CaptureDevice::exposurePointOfInterest() const { std::lock_guard lock(mutex_); return exposurePoint_; }
bool CaptureDevice::setExposurePointOfInterest(CapturePoint p) {
  KWL_DEVICE_SETTER(config_.exposurePointOfInterestSupported, exposurePoint_ = p);
}
CaptureExposureMode CaptureDevice::exposureMode() const { std::lock_guard lock(mutex_); return exposureMode_; }
bool CaptureDevice::setExposureMode(CaptureExposureMode m) {
  KWL_DEVICE_SETTER(config_.exposureModes.count(m) > 0, exposureMode_ = m);
}
bool CaptureDevice::isSubjectAreaChangeMonitoringEnabled() const { std::lock_guard lock(mutex_); return subjectAreaMonitoring_; }
bool CaptureDevice::setSubjectAreaChangeMonitoringEnabled(bool on) { KWL_DEVICE_SETTER(true, subjectAreaMonitoring_ = on); }
double CaptureDevice::videoZoomFactor() const { std::lock_guard lock(mutex_); return zoom_; }
bool CaptureDevice::setVideoZoomFactor(double f) {
  // NaN fails the comparisons and is refused; with the default maximum of 16, both 1 and 16 pass
  // and 0.5 does not.
  KWL_DEVICE_SETTER(f >= 1 && f <= config_.format.videoMaxZoomFactor, zoom_ = f);
}
double CaptureDevice::activeMinFrameRate() const { std::lock_guard lock(mutex_); return minRate_; }
double CaptureDevice::activeMaxFrameRate() const { std::lock_guard lock(mutex_); return maxRate_; }
bool CaptureDevice::setActiveFrameRate(double fps) {
  const auto& ranges = config_.format.videoSupportedFrameRateRanges;
  // Can run before the mutex is taken because the format does not change after construction.
  // Bounds count as inside: with the range 3 to 30, 30 passes and 31 does not; a device with no
  // ranges refuses every rate.
  const bool ok = std::any_of(ranges.begin(), ranges.end(),
                              [&](const CaptureFrameRateRange& r) { return fps >= r.minFrameRate && fps <= r.maxFrameRate; });
  // The inner parentheses keep the comma from splitting the macro's argument. Both limits get the
  // same value, which pins the rate.
  KWL_DEVICE_SETTER(ok, (minRate_ = fps, maxRate_ = fps));
}
CaptureTorchMode CaptureDevice::torchMode() const { std::lock_guard lock(mutex_); return torch_; }
bool CaptureDevice::setTorchMode(CaptureTorchMode m) { KWL_DEVICE_SETTER(isTorchModeSupported(m), torch_ = m); }
int CaptureDevice::appliedChangeCount() const { std::lock_guard lock(mutex_); return changes_; }

#undef KWL_DEVICE_SETTER

}  // namespace media
