#!/bin/bash
# CPU seconds per second of playback of quillo-viewer drawing through the painter path
# (--no-gl) and through OpenGL (--gl) with each way of uploading pictures (QUILLO_GL_UPLOAD),
# beside mpv --vo=gpu playing an MPEG-1 mosaic of the same pictures (the channels' 640x272
# pictures side by side, same picture rate, same sound). All play at the same time, each on its
# own Xvfb screen of the same size, for 4 and 16 channels: a 1280x1024 window, and full screen on
# 1920x1080 and 3840x2160 screens. OpenGL is Mesa's software renderer here, so its drawing is
# counted in each program's own CPU time; the share of Mesa's rasterizer threads in it (what a
# graphics card would take over) is shown apart. The viewer is configured for four channels: of
# the 16-channel demo it shows the first four, mpv the whole mosaic of 16.
# usage: bench/viewer_gl_cpu.sh BUILD_DIR [SECONDS]
#   CHANNELS="4 16"  GL_UPLOADS="mapped copy"  SHOTS=DIR (screenshots of each at the end)
set -euo pipefail
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/mosaic.sh"
build=$(cd "${1:?build dir}" && pwd)
seconds=${2:-15}
uploads=(${GL_UPLOADS:-mapped copy})
work=$(mktemp -d)
servers=()
cleanup() {
  for p in "${servers[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

start_server() {  # WxH; sets display to the new server's number, server to its process
  local out
  out=$(mktemp -p "$work")
  Xvfb -displayfd 1 -screen 0 "${1}x24" -nolisten tcp -noreset >"$out" 2>/dev/null &
  server=$!
  servers+=($server)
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
  export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null XDG_CONFIG_HOME="$work/config"
  # The viewer's window is its video area plus 5 x 102 of frame and controls.
  mkdir -p "$work/config"
  printf '[Quillo Viewer]\nVideo Width=%d\nVideo Height=%d\n' $((w - 5)) $((h - 102)) > "$work/config/quillo-viewer.INI"
  local names=(painter) pids=() displays=() xpids=() i
  for u in "${uploads[@]}"; do names+=("gl-$u"); done
  names+=(mpv)
  for ((i = 0; i < ${#names[@]}; i++)); do
    start_server "$screen"
    displays+=($display); xpids+=($server)
    case ${names[$i]} in
      painter) DISPLAY=:$display "$build/quillo-viewer" --no-gl demo$n.tvf >/dev/null 2>&1 & ;;
      gl-*) DISPLAY=:$display QUILLO_GL_UPLOAD=${names[$i]#gl-} "$build/quillo-viewer" --gl demo$n.tvf >/dev/null 2>&1 & ;;
      mpv)
        local fs=()
        [ "$full" = 1 ] && fs=(--fs)
        DISPLAY=:$display mpv --really-quiet --vo=gpu --gpu-context=x11egl --ao=null --geometry="${w}x${h}+0+0" \
          --no-keepaspect-window "${fs[@]}" demo$n.mpg >/dev/null 2>&1 & ;;
    esac
    pids+=($!)
  done
  sleep 3
  if [ "$full" = 1 ]; then
    # Full screen is the viewer's Ctrl+F, typed into its window.
    local win
    for ((i = 0; i < ${#names[@]} - 1; i++)); do
      win=$(DISPLAY=:${displays[$i]} xdotool search --pid "${pids[$i]}" 2>/dev/null | head -1 || true)
      if [ -z "$win" ]; then echo "    ${names[$i]}: no window for full screen"; continue; fi
      DISPLAY=:${displays[$i]} xdotool windowfocus --sync "$win" key ctrl+f 2>/dev/null || echo "    ${names[$i]}: xdotool failed"
    done
    sleep 2
  fi
  local c0=() c1=() x0=() x1=() r0=() r1=()
  for ((i = 0; i < ${#names[@]}; i++)); do
    c0+=($(cpu ${pids[$i]})); x0+=($(cpu ${xpids[$i]})); r0+=($(rasterizer ${pids[$i]}))
  done
  sleep "$seconds"
  for ((i = 0; i < ${#names[@]}; i++)); do
    c1+=($(cpu ${pids[$i]})); x1+=($(cpu ${xpids[$i]})); r1+=($(rasterizer ${pids[$i]}))
    [ -e /proc/${pids[$i]} ] || echo "    ${names[$i]} stopped before the end"
  done
  if [ -n "${SHOTS:-}" ]; then
    for ((i = 0; i < ${#names[@]}; i++)); do
      DISPLAY=:${displays[$i]} import -window root "$SHOTS/${names[$i]}-$n-$screen-$full.png" 2>/dev/null || true
    done
  fi
  kill -KILL "${pids[@]}" 2>/dev/null || true
  wait "${pids[@]}" 2>/dev/null || true
  for s in "${servers[@]}"; do kill "$s" 2>/dev/null || true; done
  servers=()
  local tck rows=""
  tck=$(getconf CLK_TCK)
  for ((i = 0; i < ${#names[@]}; i++)); do
    rows+="${names[$i]} $((c1[i] - c0[i])) $((x1[i] - x0[i])) $((r1[i] - r0[i]))"$'\n'
  done
  printf '%s' "$rows" | awk -v t=$tck -v s=$seconds -v n=$n \
      -v what="$([ "$full" = 1 ] && echo "full screen $screen" || echo "window $screen")" '
    { name[NR] = $1; own[$1] = $2 / t / s; x[$1] = $3 / t / s; rast[$1] = $4 / t / s; count = NR }
    END {
      printf "%2d channels, %s (s CPU/s; with its X server in brackets)\n", n, what
      for (i = 1; i <= count; i++) {
        k = name[i]
        line = sprintf("    %-10s %.3f (%.3f)", k, own[k], own[k] + x[k])
        if (k != "mpv") line = line sprintf("   /mpv %.2f (%.2f)", own[k] / own["mpv"], (own[k] + x[k]) / (own["mpv"] + x["mpv"]))
        if (k ~ /^gl-/) line = line sprintf("   /painter %.2f (%.2f)", own[k] / own["painter"], (own[k] + x[k]) / (own["painter"] + x["painter"]))
        # What a graphics card would take over, and what would stay on the processor.
        if (k ~ /^gl-/ || k == "mpv") line = line sprintf("   Mesa rasterizer %.3f, rest %.3f", rast[k], own[k] - rast[k])
        print line
      }
    }'
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
channels=${CHANNELS:-4 16}
for n in $channels; do make_mosaic "$build" $n $((seconds + 15)); done
for n in $channels; do
  measure $n 1280x1024 0
  measure $n 1920x1080 1
  measure $n 3840x2160 1
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
