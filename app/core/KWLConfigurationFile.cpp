#include "app/core/KWLConfigurationFile.h"

#include <cstdlib>

#include "platform/foundation/Json.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Value.h"

using foundation::Value;

KWLConfigurationFile::KWLConfigurationFile() : values_(std::make_unique<Value>(Value::object())) {}
KWLConfigurationFile::~KWLConfigurationFile() = default;

KWLConfigurationFile& KWLConfigurationFile::shared() {
  static auto* config = new KWLConfigurationFile;
  return *config;
}

std::string KWLConfigurationFile::defaultPath() {
  if (const char* explicitPath = std::getenv("KWL_CONFIG"); explicitPath && *explicitPath) return explicitPath;
  std::string base;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = foundation::joinPath(home, ".config");
  } else {
    return {};
  }
  return foundation::joinPath(foundation::joinPath(base, "kwl"), "config.json");
}

void KWLConfigurationFile::load(const std::string& path) {
  std::lock_guard lock(mutex_);
  loadLocked(path);
}

void KWLConfigurationFile::reset() {
  std::lock_guard lock(mutex_);
  loaded_ = false;
  path_.clear();
  *values_ = Value::object();
}

std::string KWLConfigurationFile::path() const {
  std::lock_guard lock(mutex_);
  return path_;
}

void KWLConfigurationFile::loadLocked(const std::string& path) const {
  loaded_ = true;
  path_ = path;
  *values_ = Value::object();
  if (path.empty() || !foundation::fileExists(path)) return;  // no file: no keys, quietly
  auto bytes = foundation::readFile(path, foundation::JsonLimits{}.maxBytes);
  if (!bytes) {
    foundation::logWarning("KWLConfigurationFile", "cannot read " + path + ": " + bytes.error().message +
                                                       "; running without configured keys");
    return;
  }
  // A user may edit the file: it is read within the bounds of any outside JSON. The
  // parser's own messages may quote the file's text (secrets), so only the bound is logged.
  auto bounded = foundation::parseJsonBounded(*bytes);
  if (!bounded) {
    foundation::logWarning("KWLConfigurationFile", "malformed configuration " + path + ": " +
                                                       (bounded.error().code == 1 ? std::string("not valid JSON")
                                                                                  : bounded.error().message) +
                                                       "; running without configured keys");
    return;
  }
  Value parsed = std::move(bounded).value();
  if (!parsed.is_object()) {
    foundation::logWarning("KWLConfigurationFile", "malformed configuration " + path +
                                                       ": the top level is not a JSON object; running without configured keys");
    return;
  }
  *values_ = std::move(parsed);
}

std::optional<Value> KWLConfigurationFile::section(std::string_view name) const {
  std::lock_guard lock(mutex_);
  if (!loaded_) loadLocked(defaultPath());
  const Value* v = foundation::find(*values_, name);
  if (!v || !v->is_object()) return std::nullopt;
  return *v;
}
