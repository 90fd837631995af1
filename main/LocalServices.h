#pragma once
// Installs the outside-service stand-ins the configuration file describes: the social
// networks' test accounts ("social"), the payment sandbox ("payment"), the location
// ("location"), the messaging accounts ("messaging") and a camera read through libavdevice
// ("camera", in place of the synthetic camera at its position when its device exists).
// Sections that are absent leave the defaults. Main thread, before start-up.
class KWLConfigurationFile;

void installLocalServices(const KWLConfigurationFile& configuration);
