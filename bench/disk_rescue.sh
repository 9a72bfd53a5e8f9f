#!/bin/bash
# The rescue side of a DVR disk beside its peers, on a synthesized disk image of MB MiB
# (default 2048) holding an hour's recording: `quillo disk-hash` beside `sha256sum` and
# `md5sum` of the same image; `quillo frames --disk --hash none` beside `quillo frames` of
# the same recording as a TVF file; and the read of the same image whose index table was
# zeroed (`disk-info`, which rebuilds the recording order from every chunk's first block)
# beside the read of the sound one, with the reads it made. Page-cached; the commands of a
# round run in turn (alternated), and each ratio is the median over RUNS rounds.
# usage: bench/disk_rescue.sh BUILD_DIR [RUNS] [MB] [SECONDS of recording, default 3600]
set -euo pipefail
build=$(cd "${1:?build dir}" && pwd)
runs=${2:-5}
mb=${3:-2048}
seconds=${4:-3600}
q="$build/quillo"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$q" synth rec.tvf --seconds "$seconds" --audio >/dev/null
"$q" synth sparse.img --seconds "$seconds" --audio --disk-image --disk-mb "$mb" >/dev/null
cp --sparse=never sparse.img disk.img
cp --sparse=always sparse.img damaged.img
chmod u+w damaged.img
# The whole index table zeroed: K = (N >> 17) + 1 slots of two sectors from N - 2(K + 8201).
sectors=$((mb * 2048))
slots=$(((sectors >> 17) + 1))
dd if=/dev/zero of=damaged.img bs=512 seek=$((sectors - 2 * (slots + 8201))) count=$((2 * slots)) conv=notrunc status=none
echo "image $(stat -c %s disk.img) bytes, recording $(stat -c %s rec.tvf) bytes"

t() { local s=$(date +%s%N); "$@" > /dev/null 2>&1 || true; awk -v d=$(( $(date +%s%N) - s )) 'BEGIN { printf "%.4f\n", d / 1e9 }'; }
median() { sort -n | awk '{ v[NR] = $1 } END { printf "%.3f", v[int((NR + 1) / 2)] }'; }
cat disk.img rec.tvf > /dev/null
declare -a h s m d f x y
for ((r = 0; r < runs; r++)); do
  h[r]=$(t "$q" disk-hash disk.img); s[r]=$(t sha256sum disk.img); m[r]=$(t md5sum disk.img)
  d[r]=$(t "$q" frames --disk disk.img --hash none); f[r]=$(t "$q" frames rec.tvf --hash none)
  x[r]=$(t "$q" disk-info damaged.img); y[r]=$(t "$q" disk-info disk.img)
done
ratio() { local -n a=$1 b=$2; for ((r = 0; r < runs; r++)); do awk -v p="${a[r]}" -v q="${b[r]}" 'BEGIN { print p / q }'; done | median; }
printf "%-44s %8s s   %-22s %8s s   ratio %s\n" \
  "disk-hash (SHA-256 + MD5)" "$(printf '%s\n' "${h[@]}" | median)" "sha256sum" "$(printf '%s\n' "${s[@]}" | median)" "$(ratio h s)" \
  "disk-hash (SHA-256 + MD5)" "$(printf '%s\n' "${h[@]}" | median)" "md5sum" "$(printf '%s\n' "${m[@]}" | median)" "$(ratio h m)" \
  "frames --disk --hash none (image)" "$(printf '%s\n' "${d[@]}" | median)" "frames --hash none (TVF)" "$(printf '%s\n' "${f[@]}" | median)" "$(ratio d f)" \
  "disk-info, index zeroed (rebuilt)" "$(printf '%s\n' "${x[@]}" | median)" "disk-info, index sound" "$(printf '%s\n' "${y[@]}" | median)" "$(ratio x y)"
if command -v strace > /dev/null; then
  echo "reads of the rebuild: $(strace -f -c -e trace=pread64 "$q" disk-info damaged.img 2>&1 >/dev/null | awk '/pread64/ { print $4 }') pread64 calls"
fi
