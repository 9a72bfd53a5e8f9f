#!/usr/bin/env bash
# The Debian package, checked as a user's system would see it:
#   package_test.sh build|contents|lintian|installed|mime|completion WORKDIR BUILDDIR
# `build` makes the package into WORKDIR (the others' fixture); the others look into it,
# install it into a scratch root with dpkg -x and run what it installed from there.
# Exit 77: a tool the check needs is not installed (the test is skipped).
set -euo pipefail

step=$1
work=$2
build=$3
root=$work/root

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
need() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
  done
}
deb() {
  # No package made because the tools to make one are missing: nothing to look into.
  [ -f "$work/cpack.log" ] || { echo "skipped: the package was not built" >&2; exit 77; }
  local found=("$work"/quillo-viewer_*_"$(dpkg --print-architecture)".deb)
  [ -f "${found[0]}" ] || fail "no package in $work"
  echo "${found[0]}"
}
# A scratch folder, removed on exit.
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

if [ "$step" != build ]; then
  package=$(deb) || exit $?
fi

case $step in
build)
  rm -rf "$work"
  need cpack dpkg-deb dpkg-shlibdeps
  mkdir -p "$work"
  (cd "$build" && cpack -G DEB -B "$work" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
  version=$(sed -n 's/^CPACK_PACKAGE_VERSION:STRING=//p;s/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt" | head -1)
  [ -f "$work/quillo-viewer_${version}_$(dpkg --print-architecture).deb" ] ||
    fail "no quillo-viewer_${version}_ARCH.deb in: $(ls "$work")"
  rm -rf "$root"
  dpkg -x "$(deb)" "$root"
  ;;

contents)
  need dpkg-deb desktop-file-validate appstreamcli
  listing=$(dpkg-deb -c "$package" | awk '{print $6}' | sed 's|^\./|/|')
  for path in /usr/bin/quillo /usr/bin/quillo-viewer \
    /usr/share/applications/quillo-viewer.desktop \
    /usr/share/icons/hicolor/16x16/apps/quillo-viewer.png /usr/share/icons/hicolor/48x48/apps/quillo-viewer.png \
    /usr/share/icons/hicolor/256x256/apps/quillo-viewer.png \
    /usr/share/mime/packages/quillo-viewer.xml /usr/share/thumbnailers/quillo-viewer.thumbnailer \
    /usr/share/metainfo/io.github.quillo.Viewer.metainfo.xml \
    /usr/share/man/man1/quillo.1.gz /usr/share/man/man1/quillo-viewer.1.gz \
    /usr/share/bash-completion/completions/quillo /usr/share/bash-completion/completions/quillo-viewer \
    /usr/share/zsh/vendor-completions/_quillo /usr/share/zsh/vendor-completions/_quillo-viewer \
    /usr/share/doc/quillo-viewer/copyright /usr/share/doc/quillo-viewer/changelog.gz; do
    grep -qx "$path" <<<"$listing" || fail "$path is not in the package"
  done
  # Nothing outside /usr, nothing of the build (tests, benchmarks, static libraries).
  if grep -v '^/usr/' <<<"$listing" | grep -q .; then fail "outside /usr: $(grep -v '^/usr/' <<<"$listing")"; fi
  if grep -Eq '/(test_|bench_)|\.a$' <<<"$listing"; then fail "build files in the package"; fi
  # Dependencies are computed from the programs, so every library they load is named.
  depends=$(dpkg-deb -f "$package" Depends)
  for library in libc6 libqt6widgets6 libavcodec libavformat libsdl2 libssl3 zlib1g; do
    grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
  done
  [ "$(dpkg-deb -f "$package" Package)" = quillo-viewer ] || fail "package name"
  desktop-file-validate "$root/usr/share/applications/quillo-viewer.desktop" || fail "desktop entry"
  grep -qx 'MimeType=video/x-tvf;' "$root/usr/share/applications/quillo-viewer.desktop" || fail "MimeType"
  appstreamcli validate --no-net "$root/usr/share/metainfo/io.github.quillo.Viewer.metainfo.xml" ||
    fail "metainfo"
  # Stripped programs.
  if file "$root/usr/bin/quillo" "$root/usr/bin/quillo-viewer" | grep -q 'not stripped'; then fail "not stripped"; fi
  ;;

lintian)
  need lintian
  # Errors fail; warnings and the rest are listed for the record.
  lintian --fail-on error --info "$package" >"$dir/lintian" 2>&1 || { cat "$dir/lintian"; fail "lintian errors"; }
  tags=$(grep -v 'running with root privileges' "$dir/lintian" || true)
  echo "lintian: ${tags:-no tags}"
  ;;

installed)
  need man
  bin=$root/usr/bin
  # Both programs run from where the package put them, the viewer without a display.
  version=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$bin/quillo-viewer" --version) ||
    fail "quillo-viewer --version"
  grep -q '^quillo-viewer [0-9]' <<<"$version" || fail "viewer version: $version"
  for library in Qt FFmpeg SDL2 OpenSSL; do
    grep -q "^$library " <<<"$version" || fail "quillo-viewer --version lacks $library: $version"
  done
  "$bin/quillo" --version | grep -q '^quillo [0-9]' || fail "quillo --version"
  # The thumbnailer's own command line, as a file manager runs it: %i the recording,
  # %o a file it created empty, %s the size.
  "$bin/quillo" synth "$dir/rec.tvf" --seconds 2 --channels 4 >/dev/null
  : >"$dir/thumb.png"
  exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/thumbnailers/quillo-viewer.thumbnailer")
  exec_line=${exec_line//%s/128}
  exec_line=${exec_line//%i/$dir/rec.tvf}
  exec_line=${exec_line//%o/$dir/thumb.png}
  read -r -a argv <<<"$exec_line"
  [ "${argv[0]}" = quillo ] || fail "thumbnailer runs ${argv[0]}"
  PATH=$bin:$PATH "${argv[@]}" >/dev/null || fail "thumbnailer: $exec_line"
  file "$dir/thumb.png" | grep -q 'PNG image data, 128 x 96' || fail "thumbnail: $(file "$dir/thumb.png")"
  # Both manual pages read, without formatting warnings, with their sections.
  for page in quillo quillo-viewer; do
    text=$(MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/$page.1.gz" 2>"$dir/warnings") ||
      fail "man $page"
    [ ! -s "$dir/warnings" ] || fail "man $page: $(cat "$dir/warnings")"
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" "SEE ALSO"; do
      grep -q "^$section" <<<"$text" || fail "man $page has no $section"
    done
  done
  man -l "$root/usr/share/man/man1/quillo.1.gz" 2>/dev/null | grep -q '^   thumbnail' || fail "man quillo: thumbnail"
  man -l "$root/usr/share/man/man1/quillo-viewer.1.gz" 2>/dev/null | grep -q '^KEYS' || fail "man quillo-viewer: KEYS"
  man -l "$root/usr/share/man/man1/quillo-viewer.1.gz" 2>/dev/null | grep -A60 '^SETTINGS' | grep -q 'Use DDraw' ||
    fail "man quillo-viewer: SETTINGS"
  ;;

mime)
  need update-mime-database xdg-mime
  export XDG_DATA_HOME=$dir/data XDG_DATA_DIRS=/usr/share XDG_CONFIG_HOME=$dir/config
  mkdir -p "$XDG_DATA_HOME/mime/packages" "$XDG_DATA_HOME/applications" "$XDG_CONFIG_HOME"
  cp "$root/usr/share/mime/packages/quillo-viewer.xml" "$XDG_DATA_HOME/mime/packages/"
  update-mime-database "$XDG_DATA_HOME/mime"
  "$root/usr/bin/quillo" synth "$dir/rec.tvf" --seconds 1 --channels 1 >/dev/null
  # By content under a name that says nothing, and by either case of the extension.
  cp "$dir/rec.tvf" "$dir/recording.dat"
  cp "$dir/rec.tvf" "$dir/REC.TVF"
  head -c 8192 /dev/zero >"$dir/zeros.tvf.not"
  for name in recording.dat REC.TVF rec.tvf; do
    type=$(xdg-mime query filetype "$dir/$name")
    [ "$type" = video/x-tvf ] || fail "$name is $type"
  done
  type=$(xdg-mime query filetype "$dir/zeros.tvf.not")
  [ "$type" != video/x-tvf ] || fail "zeros are a recording"
  # The desktop entry is what opens it.
  cp "$root/usr/share/applications/quillo-viewer.desktop" "$XDG_DATA_HOME/applications/"
  if command -v update-desktop-database >/dev/null; then update-desktop-database "$XDG_DATA_HOME/applications"; fi
  handler=$(xdg-mime query default video/x-tvf)
  [ "$handler" = quillo-viewer.desktop ] || fail "video/x-tvf opens with '$handler'"
  ;;

completion)
  need bash
  file=$root/usr/share/bash-completion/completions/quillo
  # WORDS... -> what Tab offers for the last word.
  complete_words() {
    bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _quillo; echo "${COMPREPLY[*]}"' \
      _ "$file" "$@"
  }
  check() {
    local want=$1
    shift
    local got
    got=$(complete_words "$@")
    [ "$got" = "$want" ] || fail "quillo $* -> '$got', not '$want'"
  }
  check "thumbnail" quillo thum
  check "export-avi export-tvf" quillo exp
  check "--size" quillo thumbnail x.tvf --si
  check "md5 sha256 none" quillo decode --hash ""
  check "0 1 2 3 4 5 6" quillo info x.tvf --codec ""
  check "--help --version --describe" quillo --
  if command -v zsh >/dev/null; then
    for f in "$root"/usr/share/zsh/vendor-completions/_quillo*; do zsh -n "$f" || fail "zsh: $f"; done
  fi
  # The viewer is offered recordings (and folders to look in), whatever the case of their name.
  mkdir -p "$dir/recs/sub"
  touch "$dir/recs/a.tvf" "$dir/recs/B.TVF" "$dir/recs/notes.txt"
  offered=$(cd "$dir/recs" && bash -c 'source "$1"; COMP_WORDS=(quillo-viewer ""); COMP_CWORD=1; _quillo_viewer
    printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort | tr "\n" " "' _ "$root/usr/share/bash-completion/completions/quillo-viewer" 2>/dev/null)
  [ "$offered" = "B.TVF a.tvf sub " ] || fail "quillo-viewer offers '$offered'"
  ;;

*)
  fail "unknown step $step"
  ;;
esac
