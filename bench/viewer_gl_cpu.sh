#!/bin/bash
# CPU seconds per second of playback of quillo-viewer drawing through the painter path
# (--no-gl) and through OpenGL (--gl), beside mpv --vo=gpu playing an MPEG-1 mosaic of the
# same pictures (the channels' 640x272 pictures side by side, same picture rate, same sound).
# The three play at the same time, each on its own Xvfb screen of the same size, for 4 and 16
# channels: a 1280x1024 window, and full screen on 1920x1080 and 3840x2160 screens. OpenGL is
# Mesa's software renderer here, so its drawing is counted in each program's own CPU time.
# usage: bench/viewer_gl_cpu.sh BUILD_DIR [SECONDS]
set -euo pipefail
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/mosaic.sh"
build=$(cd "${1:?build dir}" && pwd)
seconds=${2:-15}
work=$(mktemp -d)
servers=()
cleanup() {
  for p in "${servers[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"


start_server() {  # WxH; sets display to the new server's number
  local out
  out=$(mktemp -p "$work")
  Xvfb -displayfd 1 -screen 0 "${1}x24" -nolisten tcp -noreset >"$out" 2>/dev/null &
  servers+=($!)
  for _ in $(seq 100); do [ -s "$out" ] && break; sleep 0.1; done
  display=$(head -1 "$out")
}

# utime + stime of the threads of a process whose name starts with llvmpipe (Mesa's software
# rasterizer: the work a graphics card would take over)
rasterizer() {
  cat /proc/$1/task/*/stat 2>/dev/null | awk '$2 ~ /^\(llvmpipe/ {s += $14 + $15} END {print s + 0}'
}

# utime + stime of a process that is still running (0 when it has gone)
cpu() { awk '{print $14 + $15}' /proc/$1/stat 2>/dev/null || echo 0; }

measure() {  # channels screen full(0/1)
  local n=$1 screen=$2 full=$3 w=${2%x*} h=${2#*x}
  local dp dg dm display
  start_server "$screen"; dp=$display
  start_server "$screen"; dg=$display
  start_server "$screen"; dm=$display
  export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null XDG_CONFIG_HOME="$work/config"
  # The viewer's window is its video area plus 5 x 102 of frame and controls.
  mkdir -p "$work/config"
  printf '[Quillo Viewer]\nVideo Width=%d\nVideo Height=%d\n' $((w - 5)) $((h - 102)) > "$work/config/quillo-viewer.INI"
  local geometry="${w}x${h}+0+0"
  DISPLAY=:$dp "$build/quillo-viewer" --no-gl demo$n.tvf >/dev/null 2>&1 &
  local p=$!
  DISPLAY=:$dg "$build/quillo-viewer" --gl demo$n.tvf >/dev/null 2>&1 &
  local g=$!
  local fs=()
  [ "$full" = 1 ] && fs=(--fs)
  DISPLAY=:$dm mpv --really-quiet --vo=gpu --gpu-context=x11egl --ao=null --geometry="$geometry" --no-keepaspect-window "${fs[@]}" \
    demo$n.mpg >/dev/null 2>&1 &
  local m=$!
  sleep 3
  if [ "$full" = 1 ]; then
    # Full screen is the viewer's Ctrl+F, typed into its window.
    local d pid win
    for d in "$dp $p" "$dg $g"; do
      pid=${d#* }; d=${d% *}
      win=$(DISPLAY=:$d xdotool search --pid "$pid" 2>/dev/null | head -1 || true)
      [ -n "$win" ] && { DISPLAY=:$d xdotool windowfocus --sync "$win"; DISPLAY=:$d xdotool key ctrl+f; } 2>/dev/null || true
    done
    sleep 2
  fi
  local p0 g0 m0 p1 g1 m1 sp0 sg0 sm0 sp1 sg1 sm1
  local xp=${servers[0]} xg=${servers[1]} xm=${servers[2]}
  local r0 r1
  p0=$(cpu $p); g0=$(cpu $g); m0=$(cpu $m); sp0=$(cpu $xp); sg0=$(cpu $xg); sm0=$(cpu $xm); r0=$(rasterizer $g)
  sleep "$seconds"
  p1=$(cpu $p); g1=$(cpu $g); m1=$(cpu $m); sp1=$(cpu $xp); sg1=$(cpu $xg); sm1=$(cpu $xm); r1=$(rasterizer $g)
  for pid in $p $g $m; do
    [ -e /proc/$pid ] || echo "process $pid stopped before the end"
  done
  if [ -n "${SHOTS:-}" ]; then
    DISPLAY=:$dp import -window root "$SHOTS/painter-$n-$screen-$full.png" 2>/dev/null || true
    DISPLAY=:$dg import -window root "$SHOTS/gl-$n-$screen-$full.png" 2>/dev/null || true
  fi
  kill -KILL $p $g $m 2>/dev/null || true
  wait $p $g $m 2>/dev/null || true
  for s in "${servers[@]}"; do kill "$s" 2>/dev/null || true; done
  servers=()
  local tck
  tck=$(getconf CLK_TCK)
  awk -v p=$((p1 - p0)) -v g=$((g1 - g0)) -v m=$((m1 - m0)) -v t=$tck -v s=$seconds -v n=$n \
      -v xp=$((sp1 - sp0)) -v xg=$((sg1 - sg0)) -v xm=$((sm1 - sm0)) -v r=$((r1 - r0)) \
      -v what="$([ "$full" = 1 ] && echo "full screen $screen" || echo "window $screen")" 'BEGIN {
    ps = p / t / s; gs = g / t / s; ms = m / t / s
    printf "%2d channels  %-22s painter %.3f  gl %.3f  mpv %.3f  s CPU/s   gl/painter %.2f  painter/mpv %.2f  gl/mpv %.2f\n",
           n, what, ps, gs, ms, (ps > 0 ? gs / ps : 0), (ms > 0 ? ps / ms : 0), (ms > 0 ? gs / ms : 0)
    rs = r / t / s
    printf "    gl without Mesa rasterizer threads %.3f s CPU/s (rasterizer %.3f)   gl-rest/painter %.2f\n",
           gs - rs, rs, (ps > 0 ? (gs - rs) / ps : 0)
    # With the X server of each, which does the copies of the painter path to the screen.
    ps += xp / t / s; gs += xg / t / s; ms += xm / t / s
    printf "    with X server        painter %.3f  gl %.3f  mpv %.3f  s CPU/s   gl/painter %.2f  painter/mpv %.2f  gl/mpv %.2f\n",
           ps, gs, ms, (ps > 0 ? gs / ps : 0), (ms > 0 ? ps / ms : 0), (ms > 0 ? gs / ms : 0) }'
}

channels=${CHANNELS:-4 16}
for n in $channels; do make_mosaic "$build" $n $((seconds + 15)); done
for n in $channels; do
  measure $n 1280x1024 0
  measure $n 1920x1080 1
  measure $n 3840x2160 1
done
