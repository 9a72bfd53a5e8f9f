#!/usr/bin/env bash
# Live latency and CPU beside ffplay, in one run, over 127.0.0.1 only.
#   bench/live_latency.sh [BUILD_DIR] [PICTURES]
# Ours: build/live_latency (a minimal DVR sending live pictures at 25/s into the
# engine's network mode; send -> picture handed to the display).
# ffplay: the same pictures at the same rate, from `ffmpeg -re ... -f mpegts
# tcp://127.0.0.1:P?listen` to `ffplay -fflags nobuffer` under Xvfb; send -> picture
# leaving ffplay's filter graph, both taken from -vf showinfo lines stamped on arrival
# with the same monotonic clock, pictures matched by their stream time. ffmpeg's side includes its x264 (ultrafast,
# zerolatency) encoding, ours none: our pictures are encoded before the run.
set -euo pipefail
build=${1:-build}
pictures=${2:-500}
work=$(mktemp -d)
[ -n "${KEEP:-}" ] && echo "work: $work" >&2 || trap 'rm -rf "$work"' EXIT
port=$((20000 + RANDOM % 20000))

ours=$("$build/live_latency" --pictures "$pictures" --yuv "$work/pics.yuv")

stamp() { python3 -u -c '
import sys, time
for line in sys.stdin:
    sys.stdout.write("%.3f %s" % (time.monotonic() * 1000.0, line))
    sys.stdout.flush()'; }

ffmpeg -hide_banner -nostdin -loglevel info -re -f rawvideo -pix_fmt yuv420p -s 640x224 -r 25 \
    -i "$work/pics.yuv" -vf showinfo -c:v libx264 -preset ultrafast -tune zerolatency -g 50 \
    -muxdelay 0 -muxpreload 0 -f mpegts "tcp://127.0.0.1:$port?listen=1" 2> >(stamp > "$work/send.log") &
sender=$!
sleep 0.5
xvfb-run -a -s '-screen 0 1280x1024x24' /usr/bin/time -f '%U %S %e' -o "$work/ffplay.time" \
    ffplay -hide_banner -nostats -loglevel info -fflags nobuffer -flags low_delay -probesize 32 -analyzeduration 0 -autoexit \
    -vf showinfo "tcp://127.0.0.1:$port" 2> >(stamp > "$work/show.log") > /dev/null || true
wait "$sender" || true
sleep 0.3

python3 - "$work/send.log" "$work/show.log" "$work/ffplay.time" "$ours" <<'PY'
import json, re, sys
def frames(path):
    # Pictures are matched by their time in the stream (25 a second from 0): a
    # player that joins mid-stream counts its own pictures from where it joined.
    out = {}
    for line in open(path, errors="replace"):
        m = re.match(r"([0-9.]+) .*showinfo.* n:\s*\d+ .*pts_time:([0-9.]+)", line)
        if m:
            n = int(round(float(m.group(2)) * 25))
            out.setdefault(n, float(m.group(1)))
    return out
sent, shown = frames(sys.argv[1]), frames(sys.argv[2])
lat = sorted(shown[n] - sent[n] for n in shown if n in sent and n >= 25)
user, system, wall = (float(x) for x in open(sys.argv[3]).read().split()[-3:])
ours = json.loads(sys.argv[4])
ff = {"shown": len(lat), "median_ms": lat[len(lat) // 2], "p95_ms": lat[min(len(lat) - 1, len(lat) * 95 // 100)],
      "cpu_per_s": (user + system) / wall}
print("live latency, send -> picture ready for display, 25 pictures/s, 640x224 over 127.0.0.1")
print("%-22s %10s %10s %12s" % ("", "median ms", "p95 ms", "CPU s/s"))
print("%-22s %10.2f %10.2f %12.4f" % ("quillo network mode", ours["median_ms"], ours["p95_ms"], ours["cpu_per_s"]))
print("%-22s %10.2f %10.2f %12.4f" % ("ffplay (MPEG-TS/TCP)", ff["median_ms"], ff["p95_ms"], ff["cpu_per_s"]))
print("ratio (quillo/ffplay)  %10.2f %10.2f %12.2f" % (ours["median_ms"] / ff["median_ms"], ours["p95_ms"] / ff["p95_ms"],
      ours["cpu_per_s"] / ff["cpu_per_s"]))
print("pictures: quillo %d of %d shown, ffplay %d compared" % (ours["shown"], ours["pictures"], len(lat)))
PY
