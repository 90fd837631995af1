#!/usr/bin/env bash
# Remakes the ffmpeg-made seeds of fuzz/corpus (the rest are written by hand or copied from
# tests/net/fixtures). Small on purpose: a few frames of 64x48 video and a little audio.
set -euo pipefail
cd "$(dirname "$0")/corpus"
ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

video=(-f lavfi -i "testsrc=size=64x48:rate=10")
x264=(-frames:v 3 -pix_fmt yuv420p -c:v libx264 -profile:v baseline -preset ultrafast -tune zerolatency -x264-params "keyint=2:slices=1")
ff "${video[@]}" "${x264[@]}" -bsf:v h264_mp4toannexb -f h264 annexb/baseline.h264
ff "${video[@]}" -pix_fmt yuv420p -c:v libx264 -profile:v high -preset ultrafast -frames:v 3 -flags +ildct+ilme -f h264 annexb/high-interlaced.h264
ff "${video[@]}" -f lavfi -i "sine=frequency=440:sample_rate=44100" "${x264[@]}" -t 0.2 -c:a aac -b:a 32k \
  -movflags +faststart "$work/av.mp4"
cp "$work/av.mp4" mp4atom/av-faststart.mp4
ff "${video[@]}" "${x264[@]}" -f mov mp4atom/video.mov
ff "${video[@]}" -f lavfi -i "sine=frequency=440:sample_rate=44100" "${x264[@]}" -t 0.2 -c:a aac -b:a 32k \
  -f flv flvdemux/av.flv
ff -f lavfi -i "sine=frequency=440:sample_rate=44100" -t 0.1 -c:a aac -b:a 32k -f adts "$work/tone.aac"
# The decoder configuration record, and the first frame as length-prefixed units.
python3 - "$work/av.mp4" annexb/avcc-record.bin <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
at = data.find(b"avcC")
size = int.from_bytes(data[at - 4:at], "big")
open(sys.argv[2], "wb").write(data[at + 4:at - 4 + size])
PY
# Encoder output for the FLV tag builder: parameter sets and a frame in one buffer.
head -c 1500 annexb/baseline.h264 > flvtags/parameter-sets-and-frame.h264
# Audio tag bodies: AF 00 and an AudioSpecificConfig, AF 01 and an AAC frame.
printf '\x00\x00\xac\x44\x00\x00\x00\x01\x04\xaf\x00\x12\x08' > aac/sequence-header.bin
{ printf '\xaf\x01'; tail -c +8 "$work/tone.aac" | head -c 200; } > aac/raw-frame.bin
# The player's HTTP-FLV: sound and pictures, pictures only, sound only.
cp flvdemux/av.flv flvplayer/av.flv
ff "${video[@]}" "${x264[@]}" -f flv flvplayer/video-only.flv
ff -f lavfi -i "sine=frequency=440:sample_rate=44100" -t 0.2 -c:a aac -b:a 32k -f flv flvplayer/audio-only.flv
# The encoder's length-prefixed output: the Annex-B stream with a length before each unit.
python3 - annexb/baseline.h264 avcc/baseline-length-prefixed.bin <<'PY'
import re, sys
data = open(sys.argv[1], "rb").read()
starts = [m.end() for m in re.finditer(b"\x00\x00\x01", data)]
units = [data[s:(e - 3)].rstrip(b"\x00") for s, e in zip(starts, starts[1:] + [len(data) + 3])]
open(sys.argv[2], "wb").write(b"".join(len(u).to_bytes(4, "big") + u for u in units))
PY
# The image target's hostile pictures (frames past their canvas, huge claims, many frames or
# scans, 16-bit and interlaced PNGs, lossy WebP with alpha) are written by the decoders' table
# tests: run them with KWL_IMAGE_SEEDS_DIR set to this folder's image/.
if [[ -x ${KWL_NET_TESTS:-} ]]; then
  KWL_IMAGE_SEEDS_DIR=$PWD/image "$KWL_NET_TESTS" --gtest_filter='ImageBounds.*:-ImageBounds.AProgressive*' >/dev/null
fi
