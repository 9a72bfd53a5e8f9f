#!/bin/bash
# CPU use of quillo-viewer playing a 4-channel demo at 1x beside ffplay playing an
# MPEG-1 file of the same pictures (one 1280x544 mosaic of the four 640x272 channels,
# same picture rate, same sound), both in one Xvfb at the same time.
# usage: bench/viewer_cpu.sh BUILD_DIR [SECONDS]
set -euo pipefail
build=$(cd "${1:?build dir}" && pwd)
seconds=${2:-30}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

"$build/quillo" synth demo4.tvf --seconds $((seconds + 10)) --channels 4 --audio >/dev/null
"$build/quillo" decode demo4.tvf --out dec >/dev/null
for c in 0 1 2 3; do
  mkdir -p ch$c
  i=0
  for f in $(ls dec | grep "ch0$c"); do ln -s ../dec/$f ch$c/$(printf %06d $i).bmp; i=$((i + 1)); done
done
"$build/quillo" audio demo4.tvf --channel 0 --out a0.wav >/dev/null
# MPEG-1 has no 20 fps frame rate code: keep the pictures' own time stamps instead.
ffmpeg -loglevel error -y -framerate 20 -i ch0/%06d.bmp -framerate 20 -i ch1/%06d.bmp \
  -framerate 20 -i ch2/%06d.bmp -framerate 20 -i ch3/%06d.bmp -i a0.wav \
  -filter_complex "[0][1][2][3]xstack=inputs=4:layout=0_0|w0_0|0_h0|w0_h0[v]" \
  -map "[v]" -map 4:a -c:v mpeg1video -fps_mode passthrough -q:v 4 -c:a mp2 -b:a 64k demo4.mpg

cat > run.sh <<EOS
#!/bin/bash
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null SDL_RENDER_DRIVER=\${SDL_RENDER_DRIVER:-software}
"$build/quillo-viewer" -geometry 1280x580+0+0 demo4.tvf >/dev/null 2>&1 &
q=\$!
ffplay -loglevel quiet -x 1280 -y 544 -left 0 -top 620 demo4.mpg >/dev/null 2>&1 &
f=\$!
cpu() { awk '{print \$14 + \$15}' /proc/\$1/stat; }
sleep 3
q0=\$(cpu \$q); f0=\$(cpu \$f)
sleep $seconds
q1=\$(cpu \$q); f1=\$(cpu \$f)
kill -KILL \$q \$f
tck=\$(getconf CLK_TCK)
awk -v q=\$((q1 - q0)) -v f=\$((f1 - f0)) -v t=\$tck -v s=$seconds 'BEGIN {
  qs = q / t / s; fs = f / t / s;
  printf "quillo-viewer  %.3f s CPU per s\nffplay         %.3f s CPU per s\nratio viewer/ffplay %.2f\n", qs, fs, (fs > 0 ? qs / fs : 0) }'
EOS
chmod +x run.sh
xvfb-run -a -s '-screen 0 1280x1200x24' ./run.sh
