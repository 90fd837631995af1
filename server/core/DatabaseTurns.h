#pragma once
// Turns at the database's writer lock, shared between clients. Every request that writes
// (or reads without a snapshot) takes a Turn before the lock: one turn is held at a time,
// and when it ends the next goes to the waiting request whose client was served longest
// ago, so a client with many requests in flight holds the lock for one of them while the
// rest wait here, and each other client's request goes before its next one. A client is
// its address (an IPv6 address by its /64 network) and, once signed in, its user wherever
// it calls from: a request waits for whichever of the two was served later.
//
// Threads: any; a Turn ends on the thread that took it.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace kwlserver {

class DatabaseTurns {
 public:
  struct Client {
    std::string address;                // as the connection's peer reads: "127.0.0.1", "::1"
    std::optional<std::int64_t> user;   // the signed-in caller, when known
  };

  explicit DatabaseTurns(std::mutex& lock) : lock_(lock) {}
  DatabaseTurns(const DatabaseTurns&) = delete;
  DatabaseTurns& operator=(const DatabaseTurns&) = delete;

  // Waits for the client's turn, then holds the lock until it ends.
  class Turn {
   public:
    Turn(DatabaseTurns& turns, const Client& client);
    ~Turn();
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    // How many turns of other requests began between this one's arrival and its own.
    std::uint64_t waitedTurns() const { return waited_; }

   private:
    DatabaseTurns& turns_;
    std::uint64_t waited_ = 0;
  };

  // Requests waiting for their turn now (for tests and logs).
  std::size_t waiting();

  // Whose share an address counts against: an IPv4 address as it is (also when mapped into
  // IPv6), an IPv6 address by its /64 network; other text as it is.
  static std::string shareOf(const std::string& address);

 private:
  struct Ticket {
    std::uint64_t arrival = 0;  // turns begun when it arrived
    std::string address;        // shareOf
    std::string user;           // "" when unknown
    bool granted = false;
  };
  // Under mutex_: gives the turn to the waiting ticket whose client was served longest ago.
  void grantNext();
  std::uint64_t lastServed(const std::string& key) const;

  std::mutex& lock_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  std::uint64_t turnsBegun_ = 0;
  std::list<Ticket> waiting_;                       // in order of arrival
  std::map<std::string, std::uint64_t> lastServed_;  // client key -> the turn it last began
};

}  // namespace kwlserver
