#!/usr/bin/env bash
# The Debian package: built with cpack, its dependencies and contents read
# with dpkg-deb, then unpacked into a scratch root (dpkg -x), where the
# unpacked renderer, started from another folder, must find the unpacked
# data rather than any other installation's.
# Usage: test_install_package.sh BUILD_DIR
set -euo pipefail
build=$1
for tool in cpack dpkg-deb dpkg-shlibdeps strace; do
  command -v $tool >/dev/null || { echo "no $tool: skipped"; exit 77; }
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" > "$scratch/cpack.log" 2>&1 \
  || { cat "$scratch/cpack.log" >&2; fail "cpack -G DEB failed"; }
debs=("$scratch"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -s "${debs[0]}" ] || fail "cpack made no single .deb: ${debs[*]}"
deb=${debs[0]}

[ "$(dpkg-deb -f "$deb" Package)" = chorlet ] || fail "package name $(dpkg-deb -f "$deb" Package)"
depends=$(dpkg-deb -f "$deb" Depends)
# The libraries the programs link, as dpkg-shlibdeps names their packages.
for needed in libc6 libstdc++6 libsdl2 libwxgtk3.2 libsndfile1 libglib2.0; do
  [[ "$depends" == *"$needed"* ]] || fail "Depends lacks $needed: $depends"
done

dpkg-deb -c "$deb" | awk '{print $NF}' > "$scratch/contents.txt"
for file in usr/bin/chorlet usr/bin/chorlet-render usr/share/chorlet/STANDARD.BNK \
            usr/share/chorlet/HAN.FNT usr/share/chorlet/ENG.FNT usr/share/chorlet/ISPC.FNT \
            usr/share/applications/chorlet.desktop usr/share/mime/packages/chorlet.xml \
            usr/share/metainfo/io.github.chorlet.Chorlet.metainfo.xml \
            usr/share/icons/hicolor/16x16/apps/chorlet.png usr/share/icons/hicolor/32x32/apps/chorlet.png \
            usr/share/icons/hicolor/48x48/apps/chorlet.png usr/share/icons/hicolor/128x128/apps/chorlet.png \
            usr/share/icons/hicolor/256x256/apps/chorlet.png usr/share/icons/hicolor/scalable/apps/chorlet.svg \
            usr/share/man/man1/chorlet.1.gz usr/share/man/man1/chorlet-render.1.gz; do
  grep -qx "\./$file" "$scratch/contents.txt" || fail "the package lacks /$file"
done
grep -q '^\./usr/share/chorlet/demo/.*\.ims$' "$scratch/contents.txt" || fail "the package has no demo song"
grep -q '^\./usr/share/chorlet/.*NOTICE' "$scratch/contents.txt" || fail "the package lacks the fonts' notices"

root=$scratch/root
dpkg -x "$deb" "$root"
data=$root/usr/share/chorlet
song=$(ls "$data"/demo/*.ims | head -1)
mkdir "$scratch/elsewhere"
cd "$scratch/elsewhere"
strace -f -qq -e trace=openat -o "$scratch/trace" "$root/usr/bin/chorlet-render" --info "$song" > info.txt \
  || fail "the unpacked chorlet-render failed"
grep -q "^instruments: [1-9]" info.txt || fail "the song names no instrument"
grep -qx "missing: " info.txt || fail "instruments are missing: $(grep missing: info.txt)"
grep "\"$data/STANDARD.BNK\"" "$scratch/trace" | grep -qv '= -1' \
  || fail "the unpacked chorlet-render did not read $data/STANDARD.BNK"
"$root/usr/bin/chorlet-render" "$song" --seconds 2 -o two.wav || fail "the unpacked chorlet-render cannot render"
# 44-byte header and 2 s of 16-bit mono at 22050 Hz at the least.
[ "$(stat -c %s two.wav)" -ge 88000 ] || fail "two seconds rendered as $(stat -c %s two.wav) bytes"
echo "Debian package: all checks passed"
