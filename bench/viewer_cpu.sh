#!/bin/bash
# CPU use of quillo-viewer playing a synthesized demo at 1x beside mpv (--vo=x11)
# and ffplay playing an MPEG-1 file of the same pictures (one mosaic of the
# channels' 640x272 pictures, same picture rate, same sound), all three in one
# Xvfb at the same time, for 4 and 16 channels and two window sizes. Also the
# viewer's wake-ups per second, thread by thread.
# usage: bench/viewer_cpu.sh BUILD_DIR [SECONDS] [RUNS]
set -euo pipefail
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/mosaic.sh"
build=$(cd "${1:?build dir}" && pwd)
seconds=${2:-20}
runs=${3:-1}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"


cat > run.sh <<'EOS'
#!/bin/bash
# run.sh BUILD CHANNELS W H SECONDS
build=$1 n=$2 w=$3 h=$4 seconds=$5
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null SDL_RENDER_DRIVER=${SDL_RENDER_DRIVER:-software}
"$build/quillo-viewer" -geometry ${w}x${h}+0+0 demo$n.tvf >/dev/null 2>&1 &
q=$!
mpv --really-quiet --vo=x11 --ao=null --geometry=${w}x${h}+$((w + 10))+0 --no-keepaspect-window demo$n.mpg >/dev/null 2>&1 &
m=$!
ffplay -loglevel quiet -x $w -y $h -left $((2 * w + 20)) -top 0 demo$n.mpg >/dev/null 2>&1 &
f=$!
cpu() { awk '{print $14 + $15}' /proc/$1/stat; }
switches() {  # per thread: name and voluntary context switches (its sleeps; preemption not counted)
  for t in /proc/$1/task/*; do
    printf '%s %s %s\n' "$(basename $t)" "$(tr ' ' _ < $t/comm)" \
      "$(awk '/^voluntary_ctxt_switches/ {print $2}' $t/status)"
  done
}
sleep 3
q0=$(cpu $q); m0=$(cpu $m); f0=$(cpu $f)
switches $q > s0
sleep $seconds
q1=$(cpu $q); m1=$(cpu $m); f1=$(cpu $f)
switches $q > s1
kill -KILL $q $m $f 2>/dev/null || true
wait 2>/dev/null || true
tck=$(getconf CLK_TCK)
awk -v q=$((q1 - q0)) -v m=$((m1 - m0)) -v f=$((f1 - f0)) -v t=$tck -v s=$seconds -v n=$n -v w=$w -v h=$h 'BEGIN {
  qs = q / t / s; ms = m / t / s; fs = f / t / s;
  printf "%2d channels %4dx%-4d  viewer %.3f  mpv %.3f  ffplay %.3f  s CPU/s   viewer/mpv %.2f  viewer/ffplay %.2f\n",
         n, w, h, qs, ms, fs, (ms > 0 ? qs / ms : 0), (fs > 0 ? qs / fs : 0) }'
# Qt's own worker pool (image conversion and scaling) is summed as one line.
join s0 s1 | awk -v s=$seconds -v main=$q '{ d = ($5 - $3) / s
    if ($2 == "Thread_(pooled)") { pool += d; np++ }
    else if (d >= 1) printf "    thread %-16s %s %7.0f wake-ups/s\n", $2, ($1 == main ? "(GUI)" : "     "), d }
  END { if (np) printf "    Qt pool, %d threads       %7.0f wake-ups/s\n", np, pool }'
EOS
chmod +x run.sh

make_mosaic "$build" 4 $((seconds + 10))
make_mosaic "$build" 16 $((seconds + 10))
for ((r = 1; r <= runs; r++)); do
  for n in 4 16; do
    for size in 645x550 1280x1024; do
      xvfb-run -a -s '-screen 0 3900x1100x24' ./run.sh "$build" $n ${size%x*} ${size#*x} $seconds
    done
  done
done
