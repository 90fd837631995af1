#pragma once
// Receives the replies of a KWLSondwell run, on the thread that runs it.
#include "network/SondwellSummary.h"

class Sondwell;

class KWLSondwellDelegate {
 public:
  virtual ~KWLSondwellDelegate() = default;
  // One reply: the pinger that got it (its hostName() names the host) and its summary.
  virtual void sondwellDidReceiveReplyWithSummary(Sondwell& pinger, const SondwellSummary& summary) = 0;
};
