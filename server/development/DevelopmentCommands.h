#pragma once
// Commands a tester runs beside a running kwl-server to walk the states the reviewers of
// the real service would set. Each opens the data folder's database on its own (SQLite
// lets the running server see the change at its next request). Any thread.
#include <cstdint>
#include <string>

namespace kwlserver {

class DevelopmentCommands {
 public:
  // "--set-real-name USER_ID=STATE": STATE is unapproved, waiting, approved or failed.
  // Returns the exit status (0 done, 1 refused or failed, with `error`).
  static int setRealName(const std::string& dataDir, const std::string& argument, std::string* error);
  // "--set-vip USER_ID=STATE": unapproved, waiting or approved.
  static int setVip(const std::string& dataDir, const std::string& argument, std::string* error);
  // "--set-video-certificate USER_ID=STATE": unapproved, waiting, approved or failed.
  static int setVideoCertificate(const std::string& dataDir, const std::string& argument, std::string* error);
  // "--set-room-admin USER_ID=on|off": grants or withdraws the room administrator role.
  static int setRoomAdmin(const std::string& dataDir, const std::string& argument, std::string* error);
  // "--set-agent USER_ID=on|off": grants or withdraws the agent role (withdrawing ends the
  // agent's relations).
  static int setAgent(const std::string& dataDir, const std::string& argument, std::string* error);
};

}  // namespace kwlserver
