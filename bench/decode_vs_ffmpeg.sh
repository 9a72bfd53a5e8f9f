#!/bin/bash
# `quillo decode` beside ffmpeg decoding an MPEG-1 file of the same pictures
# (640x272, I and P pictures only, a key picture as often as the demo has one),
# one thread each for the decoding: --hash none beside `ffmpeg -f null`, and md5
# beside `ffmpeg -f framemd5`. Page-cached; min/median/max wall time over RUNS.
# usage: bench/decode_vs_ffmpeg.sh BUILD_DIR [SECONDS_OF_DEMO] [RUNS]
set -euo pipefail
build=$(cd "${1:?build dir}" && pwd)
seconds=${2:-50}
runs=${3:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$build/quillo" synth demo.tvf --seconds "$seconds" --channels 4 >/dev/null
"$build/quillo" decode demo.tvf --out dec >/dev/null
pictures=$(ls dec | wc -l)
ffmpeg -loglevel error -y -framerate 25 -i dec/%06d-ch00.bmp -frames:v 1 -f null - 2>/dev/null || true
# The BMP names carry the channel; give ffmpeg one numbered sequence in stream order.
mkdir seq
i=0
for f in $(ls dec); do ln -s ../dec/$f seq/$(printf %06d $i).bmp; i=$((i + 1)); done
ffmpeg -loglevel error -y -framerate 25 -i seq/%06d.bmp -c:v mpeg1video -q:v 4 -bf 0 -g 40 -pix_fmt yuv420p same.mpg
rm -rf dec seq
cat demo.tvf same.mpg > /dev/null

t() { local s=$(date +%s%N); "$@" > /dev/null 2>&1; awk -v d=$(( $(date +%s%N) - s )) 'BEGIN { printf "%.4f", d / 1e9 }'; }
stats() { sort -n | awk '{ v[NR] = $1 } END { printf "%.3f/%.3f/%.3f", v[1], v[int((NR + 1) / 2)], v[NR] }'; }
declare -A times
for ((r = 0; r < runs; r++)); do
  times[qn]+="$(t "$build/quillo" decode demo.tvf --hash none)"$'\n'
  times[fn]+="$(t ffmpeg -threads 1 -i same.mpg -f null -)"$'\n'
  times[qm]+="$(t "$build/quillo" decode demo.tvf)"$'\n'
  times[fm]+="$(t ffmpeg -threads 1 -i same.mpg -f framemd5 -)"$'\n'
done
ratio() { paste <(echo -n "${times[$1]}" | sort -n) <(echo -n "${times[$2]}" | sort -n) | awk '{ print $1 / $2 }' | stats; }
echo "$pictures pictures of 640x272; wall seconds min/median/max over $runs runs; ratio = quillo / ffmpeg (sorted runs paired)"
printf "%-32s %-22s %-36s %s\n" "quillo decode --hash none" "$(echo -n "${times[qn]}" | stats)" "ffmpeg -threads 1 -f null: $(echo -n "${times[fn]}" | stats)" "ratio $(ratio qn fn)"
printf "%-32s %-22s %-36s %s\n" "quillo decode (md5)" "$(echo -n "${times[qm]}" | stats)" "ffmpeg -f framemd5: $(echo -n "${times[fm]}" | stats)" "ratio $(ratio qm fm)"
