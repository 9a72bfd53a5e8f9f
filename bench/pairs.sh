# Sourced by the comparison scripts: timings in alternated pairs, so that a
# change in the machine's load between runs falls on both sides of a ratio.
#
#   pair_ratio RUNS -- COMMAND A... -- COMMAND B...
# runs A and B one after the other RUNS times (A first in odd pairs, B first in
# even ones, after one untimed run of each to warm the page cache) and prints
#   A_median B_median ratio_median ratio_min ratio_max
# wall seconds, ratio = A / B of each pair.

pair_seconds() {  # command... -> wall seconds, output discarded; a failing command is named on stderr
  local s e status=0
  s=$(date +%s%N)
  "$@" >/dev/null 2>&1 || status=$?
  e=$(date +%s%N)
  [ $status = 0 ] || echo "FAILED ($status): $*" >&2
  awk -v d=$((e - s)) 'BEGIN { printf "%.5f\n", d / 1e9 }'
}

pair_ratio() {
  local runs=$1 a=() b=() ta tb i
  shift
  [ "$1" = -- ] && shift
  while [ $# -gt 0 ] && [ "$1" != -- ]; do a+=("$1"); shift; done
  shift
  b=("$@")
  "${a[@]}" >/dev/null 2>&1 || true
  "${b[@]}" >/dev/null 2>&1 || true
  local out=""
  for ((i = 0; i < runs; i++)); do
    if ((i % 2 == 0)); then
      ta=$(pair_seconds "${a[@]}"); tb=$(pair_seconds "${b[@]}")
    else
      tb=$(pair_seconds "${b[@]}"); ta=$(pair_seconds "${a[@]}")
    fi
    out+="$ta $tb"$'\n'
  done
  printf '%s' "$out" | awk '
    function median(v, n,   i, j, t) {
      for (i = 2; i <= n; i++) { t = v[i]; for (j = i - 1; j >= 1 && v[j] > t; j--) v[j + 1] = v[j]; v[j + 1] = t }
      return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    }
    { a[NR] = $1; b[NR] = $2; r[NR] = $2 > 0 ? $1 / $2 : 0 }
    END {
      n = NR; lo = r[1]; hi = r[1]
      for (i = 1; i <= n; i++) { if (r[i] < lo) lo = r[i]; if (r[i] > hi) hi = r[i] }
      printf "%.4f %.4f %.3f %.3f %.3f\n", median(a, n), median(b, n), median(r, n), lo, hi
    }'
}

# pair_line LABEL PEER_LABEL AIM RUNS -- A... -- B...: one row of a figures table.
pair_line() {
  local label=$1 peer=$2 aim=$3
  shift 3
  read -r ma mb rm rl rh < <(pair_ratio "$@")
  printf '%-44s %-40s %8.3fs %8.3fs  %6.2fx (%.2f-%.2f)  aim %s\n' "$label" "$peer" "$ma" "$mb" "$rm" "$rl" "$rh" "$aim"
}
