/*
 * Queues requests and lets one at a time lock the database mutex. The Turn constructor adds a
 * ticket to the list, calls grantNext and sleeps until that ticket is granted; the destructor
 * frees the turn and calls grantNext for the next one. The queue has its own mutex, released
 * before the database lock is taken, so newcomers can line up while a turn runs.
 */
#include "server/core/DatabaseTurns.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace kwlserver {

namespace {

// Clients remembered with no request waiting: beyond this, those are forgotten (and so
// served first when they come back, as a new client is).
constexpr std::size_t kRemembered = 4096;

}  // namespace

std::string DatabaseTurns::shareOf(const std::string& address) {
  in6_addr six{};
  if (address.find(':') == std::string::npos || inet_pton(AF_INET6, address.c_str(), &six) != 1) return address;
  char text[INET6_ADDRSTRLEN] = {};
  // An IPv4 client seen through an IPv6 socket gets the same key as one seen directly. Otherwise
  // the lower eight bytes are cleared: "::1" becomes "::/64".
  if (IN6_IS_ADDR_V4MAPPED(&six)) {
    inet_ntop(AF_INET, six.s6_addr + 12, text, sizeof text);
    return text;
  }
  std::fill(six.s6_addr + 8, six.s6_addr + 16, 0);
  inet_ntop(AF_INET6, &six, text, sizeof text);
  return std::string(text) + "/64";
}

std::size_t DatabaseTurns::waiting() {
  std::lock_guard guard(mutex_);
  return static_cast<std::size_t>(
      std::count_if(waiting_.begin(), waiting_.end(), [](const Ticket& t) { return !t.granted; }));
}

// Turn numbers start at 1, so 0 places an unknown key ahead of every served one.
std::uint64_t DatabaseTurns::lastServed(const std::string& key) const {
  if (key.empty()) return 0;
  const auto it = lastServed_.find(key);
  return it == lastServed_.end() ? 0 : it->second;
}

void DatabaseTurns::grantNext() {
  if (held_ || waiting_.empty()) return;
  auto best = waiting_.end();
  std::uint64_t bestServed = 0;
  for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
    const std::uint64_t served = std::max(lastServed(it->address), lastServed(it->user));
    // Earlier arrivals first among clients served equally long ago.
    if (best == waiting_.end() || served < bestServed) {
      best = it;
      bestServed = served;
    }
  }
  held_ = true;
  ++turnsBegun_;
  best->granted = true;
  lastServed_[best->address] = turnsBegun_;
  if (!best->user.empty()) lastServed_[best->user] = turnsBegun_;
  // The ticket just granted is still in the list, so its keys survive this sweep.
  if (lastServed_.size() > kRemembered) {
    for (auto it = lastServed_.begin(); it != lastServed_.end();) {
      const bool waits = std::any_of(waiting_.begin(), waiting_.end(), [&](const Ticket& t) {
        return t.address == it->first || t.user == it->first;
      });
      it = waits ? std::next(it) : lastServed_.erase(it);
    }
  }
  // All waiters share one condition variable; waking just one could pick a thread whose ticket is
  // not granted.
  changed_.notify_all();
}

DatabaseTurns::Turn::Turn(DatabaseTurns& turns, const Client& client) : turns_(turns) {
  {
    std::unique_lock guard(turns.mutex_);
    Ticket ticket;
    ticket.arrival = turns.turnsBegun_;
    ticket.address = "a " + shareOf(client.address);
    if (client.user) ticket.user = "u " + std::to_string(*client.user);
    const auto mine = turns.waiting_.insert(turns.waiting_.end(), std::move(ticket));
    turns.grantNext();
    turns.changed_.wait(guard, [&] { return mine->granted; });
    // The count already includes this turn: arrival at 5 and a grant as turn 8 give 8 - 1 - 5 = 2.
    waited_ = turns.turnsBegun_ - 1 - mine->arrival;
    turns.waiting_.erase(mine);
  }
  turns.lock_.lock();
}

DatabaseTurns::Turn::~Turn() {
  // Unlocking comes first, so the next granted thread does not find the lock still held by this
  // turn.
  turns_.lock_.unlock();
  std::lock_guard guard(turns_.mutex_);
  turns_.held_ = false;
  turns_.grantNext();
}

}  // namespace kwlserver
