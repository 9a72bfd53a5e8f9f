# Sourced by the viewer CPU scripts: make_mosaic writes, in the current folder, a
# synthesized demo recording demoN.tvf of N channels with sound, and demoN.mpg, an
# MPEG-1 mosaic of the same pictures (the channels' 640x272 pictures side by side in a
# 2x2 or 4x4 grid, each channel at its own picture rate) with the same sound, for the
# players it is compared with.
make_mosaic() {  # BUILD CHANNELS SECONDS
  local build=$1 n=$2 seconds=$3 side=$(( $2 == 16 ? 4 : 2 ))
  "$build/quillo" synth demo$n.tvf --seconds "$seconds" --channels $n --audio >/dev/null
  "$build/quillo" decode demo$n.tvf --out dec$n >/dev/null
  local inputs=() layout=() c i
  for ((c = 0; c < n; c++)); do
    mkdir -p ch$n-$c
    i=0
    for f in $(ls dec$n | grep "ch$(printf %02d $c)"); do ln -s ../dec$n/$f ch$n-$c/$(printf %06d $i).bmp; i=$((i + 1)); done
    inputs+=(-framerate $((20 * 4 / n > 0 ? 20 * 4 / n : 5)) -i ch$n-$c/%06d.bmp)
    layout+=("$((c % side * 640))_$((c / side * 272))")
  done
  "$build/quillo" audio demo$n.tvf --channel 0 --out a$n.wav >/dev/null
  local lay pads=""
  lay=$(IFS='|'; echo "${layout[*]}")
  for ((c = 0; c < n; c++)); do pads+="[$c]"; done
  # MPEG-1 has no code for these rates: keep the pictures' own time stamps instead.
  ffmpeg -loglevel error -y "${inputs[@]}" -i a$n.wav \
    -filter_complex "${pads}xstack=inputs=$n:layout=$lay[v]" \
    -map "[v]" -map $n:a -c:v mpeg1video -strict unofficial -fps_mode passthrough -q:v 4 -c:a mp2 -b:a 64k demo$n.mpg
}
