#pragma once
// Installs the outside-service stand-ins the configuration file describes: the social
// networks' test accounts ("social"), the payment sandbox ("payment"), the location
// ("location") and the messaging accounts ("messaging"). Sections that are absent leave
// the defaults. Main thread, before start-up.
class KWLConfigurationFile;

void installLocalServices(const KWLConfigurationFile& configuration);
