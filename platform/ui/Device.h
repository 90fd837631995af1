/*
 * Keeps one set of device facts in a shared object and defines the orientation values and masks.
 * The constructor fills the fields through reset(), and setters overwrite single values, which
 * stay until the next reset().
 */
#pragma once
// What the program may ask about the device: OS version text, model names, the vendor
// identifier, preferred languages and region. One object, settable by tests; reset()
// restores the defaults. Main thread only.
#include <string>
#include <vector>

namespace ui {

// Each value is also the bit position of the matching mask below: LandscapeLeft is 4 and its mask
// is 1u << 4. Change both together, and note that LandscapeRight is the lower of the two.
enum class InterfaceOrientation : unsigned char {
  Unknown = 0,
  Portrait = 1,
  PortraitUpsideDown = 2,
  LandscapeLeft = 4,
  LandscapeRight = 3,
};

using InterfaceOrientationMask = unsigned;
namespace InterfaceOrientations {
inline constexpr InterfaceOrientationMask Portrait = 1u << 1;
inline constexpr InterfaceOrientationMask LandscapeLeft = 1u << 4;
inline constexpr InterfaceOrientationMask LandscapeRight = 1u << 3;
inline constexpr InterfaceOrientationMask PortraitUpsideDown = 1u << 2;
inline constexpr InterfaceOrientationMask Landscape = LandscapeLeft | LandscapeRight;
inline constexpr InterfaceOrientationMask AllButUpsideDown = Portrait | Landscape;
inline constexpr InterfaceOrientationMask All = AllButUpsideDown | PortraitUpsideDown;
}  // namespace InterfaceOrientations

// Shared state is reached through the reference from current(); a copy of the object would no
// longer follow changes made there.
class Device {
 public:
  static Device& current();

  // The string getters return references into the object, so a held reference shows later changes;
  // copy the value to keep an old one.
  const std::string& systemName() const { return systemName_; }
  const std::string& systemVersion() const { return systemVersion_; }
  void setSystemVersion(std::string v) { systemVersion_ = std::move(v); }
  // Numeric comparison of dotted versions: "9.0" >= "8.2", "10.0" > "9.3".
  static int compareVersions(const std::string& a, const std::string& b);
  // Version texts must go through this numeric test, because comparing them as strings would put
  // "10.0" below "9.3".
  bool systemVersionAtLeast(const std::string& v) const { return compareVersions(systemVersion_, v) >= 0; }

  const std::string& model() const { return model_; }
  void setModel(std::string m) { model_ = std::move(m); }
  // The hardware identifier ("iPhone8,1" style).
  const std::string& machine() const { return machine_; }
  void setMachine(std::string m) { machine_ = std::move(m); }
  const std::string& name() const { return name_; }
  void setName(std::string n) { name_ = std::move(n); }
  const std::string& identifierForVendor() const { return vendorId_; }
  void setIdentifierForVendor(std::string id) { vendorId_ = std::move(id); }
  const std::vector<std::string>& preferredLanguages() const { return languages_; }
  void setPreferredLanguages(std::vector<std::string> l) { languages_ = std::move(l); }
  const std::string& regionCode() const { return region_; }
  void setRegionCode(std::string r) { region_ = std::move(r); }

  InterfaceOrientation orientation() const { return orientation_; }
  // Only records the value; nothing is notified or rotated here.
  void setOrientation(InterfaceOrientation o) { orientation_ = o; }

  void reset();

 private:
  // Sharing reset() keeps the defaults in one place. A new field needs a line there too, or its
  // changed value would survive a reset.
  Device() { reset(); }
  std::string systemName_;
  std::string systemVersion_;
  std::string model_;
  std::string machine_;
  std::string name_;
  std::string vendorId_;
  std::vector<std::string> languages_;
  std::string region_;
  InterfaceOrientation orientation_ = InterfaceOrientation::Portrait;
};

}  // namespace ui
