#!/bin/bash
# The speed figures of the command-line tool, each beside its peer, all in one
# run. Every ratio is quillo's wall time over the peer's, taken in alternated
# pairs (bench/pairs.sh: one untimed run of each side first, then RUNS pairs,
# the side that goes first changing from pair to pair) and printed as the
# median with the lowest and highest pair beside it. Inputs are page-cached
# (warm) and made here:
#   - quillo --help                    beside cat /dev/null (the cost of starting)
#   - info, frames --hash none of a ~400 MB recording    beside cat of it
#   - frames (MD5 per frame)           beside frames --hash none of the same file
#   - decode --hash none of 4 channels beside ffmpeg decoding an MPEG-1 file of
#     the same pictures (-q:v 4, I and P pictures) to -f null, -threads 1 and default
#   - export-avi of one camera, rawvideo  beside ffmpeg -threads 1 (and default)
#     turning an MPEG-1 file of the exported pictures into the same 24-bit
#     rawvideo AVI; quillo also decodes, doubles the lines, writes the SRT and
#     the manifest with the output's SHA-256, and syncs its file (ffmpeg does not)
#   - export-avi of one camera, MJPEG  beside ffmpeg -c:v mjpeg at the same
#     quantiser (quillo --quality 95 and ffmpeg -q:v 3 are both qscale 3); the
#     sizes are printed
#   - export-tvf of ~1.1 GB (two files) and ~4.2 GB (five files) beside cp of
#     the source, and beside cp followed by a sync of the copy (quillo also
#     hashes source and copies with SHA-256, and syncs every file it completes)
# usage: bench/figures.sh BUILD_DIR [RUNS] [WORK_DIR]
# (WORK_DIR: where the ~12 GB of inputs and outputs go, default a temporary folder)
set -euo pipefail
build=$(cd "${1:?build dir}" && pwd)
runs=${2:-5}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/pairs.sh"
work=$(mktemp -d "${3:-${TMPDIR:-/tmp}}/quillo-figures.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
q=$build/quillo

"$q" synth piece.tvf --seconds 60 --channels 4 --audio >/dev/null
piece=$(stat -c %s piece.tvf)
rep() { local n=$1 out=$2; for ((i = 0; i < n; i++)); do cat piece.tvf; done >"$out"; }
rep $((400 * 1000000 / piece + 1)) r400.tvf
echo "inputs: r400.tvf $(stat -c %s r400.tvf) bytes (quillo synth, 60 s of 4 channels with sound, repeated)"
printf '%-44s %-40s %9s %9s  %s\n' figure peer quillo peer "ratio median (min-max) over $runs pairs"

pair_line "quillo --help" "cat /dev/null" "<= 3x" $((runs * 4 + 1)) -- "$q" --help -- cat /dev/null
pair_line "info, 400 MB, warm" "cat" "<= 1.5x" "$runs" -- "$q" info r400.tvf -- cat r400.tvf
pair_line "frames --hash none, 400 MB, warm" "cat" "<= 2.5x" "$runs" -- "$q" frames r400.tvf --hash none -- cat r400.tvf
pair_line "frames (md5), 400 MB" "frames --hash none" "<= 1.5x" "$runs" -- "$q" frames r400.tvf -- "$q" frames r400.tvf --hash none

# decode: 50 s of 4 channels, and the same pictures as MPEG-1.
"$q" synth demo.tvf --seconds 50 --channels 4 >/dev/null
"$q" decode demo.tvf --out dec >/dev/null
mkdir seq
i=0
for f in $(ls dec); do ln -s ../dec/$f seq/$(printf %06d $i).bmp; i=$((i + 1)); done
ffmpeg -loglevel error -y -framerate 25 -i seq/%06d.bmp -c:v mpeg1video -q:v 4 -bf 0 -g 40 -pix_fmt yuv420p same.mpg
rm -rf dec seq
echo "decode: $i pictures of 640x272"
pair_line "decode --hash none" "ffmpeg -threads 1 -f null (MPEG-1)" "<= 0.20x" "$runs" -- "$q" decode demo.tvf --hash none -- ffmpeg -threads 1 -i same.mpg -f null -
pair_line "decode --hash none" "ffmpeg -f null (MPEG-1, default threads)" "-" "$runs" -- "$q" decode demo.tvf --hash none -- ffmpeg -i same.mpg -f null -

# export-avi: one camera, 20 s, without sound or stamp.
"$q" synth cam.tvf --seconds 20 --channels 1 >/dev/null
"$q" export-avi cam.tvf pictures.avi --channels 1 --no-audio --no-stamp --codec rawvideo >/dev/null
n=$(ffprobe -v error -count_packets -select_streams v -show_entries stream=nb_read_packets -of csv=p=0 pictures-CH1.avi)
ffmpeg -v error -y -i pictures-CH1.avi -c:v mpeg1video -q:v 2 -an cam.mpg
rm -f pictures*
echo "export-avi: $n pictures of 640x544 ($(stat -c %s cam.tvf) bytes in; rawvideo out $((n * 640 * 544 * 3)) bytes)"
ours=("$q" export-avi cam.tvf ours.avi --channels 1 --no-audio --no-stamp --force)
pair_line "export-avi rawvideo" "ffmpeg -threads 1 rawvideo AVI" "<= 1.0x" "$runs" -- "${ours[@]}" --codec rawvideo -- ffmpeg -v error -y -threads 1 -i cam.mpg -threads 1 -c:v rawvideo -pix_fmt bgr24 -an peer.avi
pair_line "export-avi rawvideo" "ffmpeg rawvideo AVI (default threads)" "-" "$runs" -- "${ours[@]}" --codec rawvideo -- ffmpeg -v error -y -i cam.mpg -c:v rawvideo -pix_fmt bgr24 -an peer.avi
pair_line "export-avi mjpeg --quality 95" "ffmpeg -threads 1 -c:v mjpeg -q:v 3" "<= 1.0x" "$runs" -- "${ours[@]}" --codec mjpeg --quality 95 -- ffmpeg -v error -y -threads 1 -i cam.mpg -threads 1 -c:v mjpeg -q:v 3 -an peer.avi
pair_line "export-avi mjpeg --quality 95" "ffmpeg -c:v mjpeg -q:v 3 (default threads)" "-" "$runs" -- "${ours[@]}" --codec mjpeg --quality 95 -- ffmpeg -v error -y -i cam.mpg -c:v mjpeg -q:v 3 -an peer.avi
echo "  mjpeg sizes: quillo $(stat -c %s ours-CH1.avi) bytes, ffmpeg $(stat -c %s peer.avi) bytes"
rm -f ours* peer.avi

# export-tvf: above 1 GiB (two files) and about 4 GB (five files).
for mb in 1100 4200; do
  rep $((mb * 1000000 / piece + 1)) big.tvf
  size=$(stat -c %s big.tvf)
  cat big.tvf >/dev/null
  pair_line "export-tvf $((size / 1000000)) MB" "cp" "<= 1.6x" "$runs" -- "$q" export-tvf big.tvf --from 0 --to $((size - 1)) cut --force -- cp big.tvf copy.tvf
  # quillo syncs each file it completes; cp does not unless asked.
  pair_line "export-tvf $((size / 1000000)) MB" "cp, then sync of the copy" "-" "$runs" -- "$q" export-tvf big.tvf --from 0 --to $((size - 1)) cut --force -- sh -c 'cp big.tvf copy.tvf && sync copy.tvf' 
  rm -f cut* copy.tvf big.tvf
done
