#pragma once
// Fills the publish statistics' process-wide services (KWLRecorderStatisticsServices::shared())
// with the application's own: the signed-in user's id, the CDN report's drop count, the
// network watch, the ICMP pinger and the external address the server sees. The shell calls
// it at start-up; calling it again changes nothing. Main queue.
void KWLInstallRecorderStatisticsServices();
