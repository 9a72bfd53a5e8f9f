#!/bin/bash
# `quillo info` and `quillo frames --hash none` over a synthesized recording of
# about 1 GB beside `cat FILE > /dev/null`, page-cached (warm) and, where this
# machine lets the page cache be dropped, cold. Wall seconds min/median/max
# over RUNS, and each command's time as a multiple of cat's.
# usage: bench/scan_vs_cat.sh BUILD_DIR [RUNS] [MB]
set -euo pipefail
build=$(cd "${1:?build dir}" && pwd)
runs=${2:-5}
mb=${3:-1024}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$build/quillo" synth piece.tvf --seconds 60 --channels 4 --audio >/dev/null
piece=$(stat -c %s piece.tvf)
for ((i = 0; i < mb * 1048576 / piece + 1; i++)); do cat piece.tvf; done > rec.tvf
echo "$(stat -c %s rec.tvf) bytes: $mb MB of coded pictures and sound (quillo synth, repeated)"

t() { local s=$(date +%s%N); "$@" > /dev/null 2>&1; awk -v d=$(( $(date +%s%N) - s )) 'BEGIN { printf "%.4f\n", d / 1e9 }'; }
stats() { sort -n | awk '{ v[NR] = $1 } END { printf "%.3f/%.3f/%.3f", v[1], v[int((NR + 1) / 2)], v[NR] }'; }
cold() { sync; echo 3 > /proc/sys/vm/drop_caches 2>/dev/null; }
can_drop=0
if (echo 3 > /proc/sys/vm/drop_caches) 2>/dev/null; then can_drop=1; fi

for mode in warm cold; do
  [ $mode = cold ] && [ $can_drop = 0 ] && { echo "cold: the page cache cannot be dropped here"; continue; }
  declare -A times=()
  cat rec.tvf > /dev/null
  for ((r = 0; r < runs; r++)); do
    for c in cat info frames; do
      [ $mode = cold ] && cold
      case $c in
        cat) times[$c]+="$(t cat rec.tvf)"$'\n' ;;
        info) times[$c]+="$(t "$build/quillo" info rec.tvf)"$'\n' ;;
        frames) times[$c]+="$(t "$build/quillo" frames rec.tvf --hash none)"$'\n' ;;
      esac
    done
  done
  ratio() { paste <(echo -n "${times[$1]}" | sort -n) <(echo -n "${times[cat]}" | sort -n) | awk '{ print $1 / $2 }' | stats; }
  printf "%-5s %-26s %s\n" $mode "cat" "$(echo -n "${times[cat]}" | stats) s"
  printf "%-5s %-26s %s   x cat %s\n" $mode "quillo info" "$(echo -n "${times[info]}" | stats) s" "$(ratio info)"
  printf "%-5s %-26s %s   x cat %s\n" $mode "quillo frames --hash none" "$(echo -n "${times[frames]}" | stats) s" "$(ratio frames)"
done
