#!/bin/bash
# Time from a key press to the on-screen display shown: quillo-viewer (Up, volume up, paused on a
# recording) beside mpv (0, volume up, paused on a video of the same size), on one Xvfb screen,
# in alternated pairs. The key goes through XTEST, the screen is read back with XGetImage until
# the region of each program's display (the top left of its video) changes (bench/osd_latency.c).
# Both draw in software here (the viewer without OpenGL, mpv with --vo=x11 and no on-screen
# controller, whose fading would count as a change).
# usage: bench/viewer_osd_latency.sh BUILD_DIR [TRIALS]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(cd "${1:?build dir}" && pwd)
trials=${2:-15}
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work" 2>/dev/null || true
}
trap cleanup EXIT
cd "$work"
cc -O2 -o osd_latency "$here/osd_latency.c" -lX11 -l:libXtst.so.6

Xvfb -displayfd 1 -screen 0 2560x1024x24 -nolisten tcp -noreset >display 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s display ] && break; sleep 0.05; done
export DISPLAY=:$(head -1 display)

"$build/quillo" synth rec.tvf --seconds 20 --channels 4 >/dev/null
ffmpeg -loglevel error -f lavfi -i testsrc=size=640x448:rate=25 -t 20 -c:v mpeg4 -q:v 3 video.mkv

export HOME=$work SDL_AUDIODRIVER=dummy
"$build/quillo-viewer" --no-gl --lang en rec.tvf >viewer.log 2>&1 &
pids+=($!)
mpv --no-config --pause --osc=no --vo=x11 --ao=null --no-border --geometry=640x448+1800+100 --osd-duration=1000 \
    video.mkv >mpv.log 2>&1 &
pids+=($!)
sleep 3
read -r vx vy < <(xdotool search --onlyvisible --name 'Quillo Viewer' getwindowgeometry --shell | \
                  awk -F= '/^X=/{x=$2} /^Y=/{y=$2} END{print x, y}')
# The viewer plays on open: Space (with the pointer over it) pauses it.
xdotool mousemove $((vx + 300)) $((vy + 200)) key space
sleep 2
# The display regions: the top left of each video, 320 x 120.
./osd_latency "$trials" "$((vx + 2)),$((vy + 27)),320,120,Up" "1800,100,320,120,0" | tee result
echo "quillo-viewer (a) Up beside mpv (b) 0: $(tail -1 result)"
