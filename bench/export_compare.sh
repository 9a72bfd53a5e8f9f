#!/bin/bash
# Export figures, each beside its peer in the same run:
#  - pictures/s of quillo export-avi to uncompressed and MJPEG AVI, beside ffmpeg
#    transcoding an MPEG-1 file of the same pictures to the same codec;
#  - peak memory of export-avi for a 10 MB and a 2 GB input;
#  - MB/s of quillo export-tvf copying a recording, beside cp of the same bytes.
# usage: bench/export_compare.sh BUILD_DIR [SECONDS]
set -euo pipefail
build=$(cd "${1:?build dir}" && pwd)
seconds=${2:-60}
q=$build/quillo
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

elapsed() {  # command... -> seconds it took
  local t0 t1
  t0=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  t1=$(date +%s.%N)
  echo "$t1 - $t0" | bc -l
}
best_of() {  # runs command... -> the shortest time
  local runs=$1 best="" t
  shift
  for ((i = 0; i < runs; i++)); do
    t=$(elapsed "$@")
    if [ -z "$best" ] || (($(echo "$t < $best" | bc -l))); then best=$t; fi
  done
  echo "$best"
}
peak_kb() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
ratio() { printf '%.2f' "$(echo "$1 / $2" | bc -l)"; }

# One camera at 25 pictures/s: every picture read is a picture exported.
"$q" synth rec.tvf --seconds "$seconds" --channels 1 >/dev/null
"$q" export-avi rec.tvf pictures.avi --channels 1 --no-audio --no-stamp --codec rawvideo >/dev/null
n=$(ffprobe -v error -count_packets -select_streams v -show_entries stream=nb_read_packets -of csv=p=0 pictures-CH1.avi)
# The peer's input: the same 640x544 pictures as MPEG-1 at high quality.
ffmpeg -v error -y -i pictures-CH1.avi -c:v mpeg1video -q:v 2 -an same.mpg

echo "== export pictures/s ($n pictures of 640x544, best of 3)"
printf '%-28s %12s %12s %12s %8s\n' codec quillo ffmpeg "ffmpeg -threads 1" ratio
for codec in rawvideo mjpeg; do
  peer_args=(-c:v "$codec")
  [ "$codec" = rawvideo ] && peer_args+=(-pix_fmt bgr24)
  [ "$codec" = mjpeg ] && peer_args+=(-q:v 3)
  ours=$(best_of 3 "$q" export-avi rec.tvf ours.avi --channels 1 --no-audio --no-stamp --codec "$codec")
  peer=$(best_of 3 ffmpeg -v error -y -i same.mpg "${peer_args[@]}" -an peer.avi)
  peer1=$(best_of 3 ffmpeg -v error -y -threads 1 -i same.mpg "${peer_args[@]}" -threads 1 -an peer.avi)
  po=$(echo "$n / $ours" | bc -l); pp=$(echo "$n / $peer" | bc -l); p1=$(echo "$n / $peer1" | bc -l)
  printf '%-28s %12.0f %12.0f %12.0f %8s\n' "$codec AVI" "$po" "$pp" "$p1" "$(ratio "$po" "$pp")"
  rm -f ours-CH1.* peer.avi
done
stamped=$(best_of 3 "$q" export-avi rec.tvf ours.avi --channels 1 --no-audio --codec mjpeg)
printf '%-28s %12.0f\n' "mjpeg AVI, time stamped" "$(echo "$n / $stamped" | bc -l)"
rm -f ours-CH1.*

echo "== peak memory of export-avi (MJPEG, 4 channels with sound)"
"$q" synth small.tvf --seconds 64 --audio >/dev/null  # about 10 MB
cp small.tvf big.tvf
truncate -s 2G big.tvf  # the same recording, then unrecorded (zero) blocks up to 2 GiB
for input in small.tvf big.tvf; do
  size=$(stat -c %s "$input")
  kb=$(peak_kb "$q" export-avi "$input" out.avi --codec mjpeg)
  printf '%-10s %12d bytes   peak RSS %8d KiB\n' "$input" "$size" "$kb"
  rm -f out-CH*.* out.manifest.json
done

echo "== TVF export MB/s beside cp (best of 3, the source in the page cache)"
for ((i = 0; i < 100; i++)); do cat small.tvf; done >copy.tvf
size=$(stat -c %s copy.tvf)
last=$((size - 1))
cat copy.tvf >/dev/null
ours=$(best_of 3 "$q" export-tvf copy.tvf --from 0 --to "$last" cut)
peer=$(best_of 3 cp copy.tvf peer.tvf)
mo=$(echo "$size / 1048576 / $ours" | bc -l); mp=$(echo "$size / 1048576 / $peer" | bc -l)
printf '%-28s %10.0f MB/s   cp %10.0f MB/s   ratio %s   (%d MB, SHA-256 of source and copy included)\n' \
  "export-tvf" "$mo" "$mp" "$(ratio "$mo" "$mp")" $((size / 1048576))
