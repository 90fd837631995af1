#pragma once
// The whole recorder (synthetic camera and microphone, beauty filter, crop, x264 and AAC
// encoders, publisher) publishing to a local nginx, once with the filter in the GL chain
// and once on the processor, against ffmpeg generating the same kind of input, cropping,
// scaling, encoding and publishing in real time, alternated over rounds at 1280x720@30 and
// 640x368@15. Printed per round and as median and range for each place of the filter: CPU
// seconds per media second of each and their ratio, frames written per second, frames
// dropped by the recorder's >50-waiting rule, and the delay from a camera frame reaching
// the recorder to its RTMP write (median and 99th percentile). Returns 0 when every run
// published.
int runRecorderBench(int rounds, int seconds);
