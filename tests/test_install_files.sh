#!/usr/bin/env bash
# What desktops, file managers and software centres read about the player:
# the menu entry, the file types, the metainfo, the icons and the manual
# pages, checked with the validators the distributions use.
# Usage: test_install_files.sh DESKTOP_SOURCE_DIR ICON_DIR CHORLET_RENDER "SIZES" CHORLET
set -euo pipefail
src=$1 icons=$2 render=$3 sizes=$4 player=$5
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Menu entry: valid without even a hint, opening any number of files.
out=$(desktop-file-validate "$src/chorlet.desktop" 2>&1) || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate has remarks: $out"
entry() { sed -n "s/^$1=//p" "$src/chorlet.desktop"; }
[ "$(entry Exec)" = "chorlet %F" ] || fail "Exec is '$(entry Exec)'"
# Korean desktops list the player in Korean.
for key in 'Name\[ko\]' 'Comment\[ko\]' 'Keywords\[ko\]'; do
  [ -n "$(entry "$key")" ] || fail "the menu entry has no $key"
done
for category in Audio Player; do
  [[ ";$(entry Categories)" == *";$category;"* ]] || fail "category $category missing"
done

# File types: the shared-mime-info database built from the package file maps
# each extension to its type, and the menu entry declares only known types.
mkdir -p "$scratch/mime/packages"
cp "$src/chorlet-mime.xml" "$scratch/mime/packages/chorlet.xml"
out=$(XDG_DATA_DIRS=$scratch XDG_DATA_HOME=$scratch update-mime-database "$scratch/mime" 2>&1) || fail "update-mime-database: $out"
[ -z "$out" ] || fail "update-mime-database has remarks: $out"
for pair in audio/x-ims:ims audio/x-rol:rol application/x-iss:iss application/x-adlib-bnk:bnk; do
  type=${pair%%:*} ext=${pair#*:}
  grep -qx "$type:\*\.$ext" "$scratch/mime/globs" || fail "*.$ext is not $type"
done
# Globs match in any letter case: DOS-era collections spell SONG.ROL and SONG.IMS.
if command -v gio >/dev/null; then
  for pair in audio/x-rol:SONG.ROL audio/x-rol:song.rol audio/x-ims:SONG.IMS; do
    type=${pair%%:*} name=${pair#*:}
    printf '\0\0\4\0\0' > "$scratch/$name"  # bytes that are not text
    found=$(XDG_DATA_DIRS=$scratch XDG_DATA_HOME=$scratch gio info -a standard::content-type "$scratch/$name" |
            sed -n 's/^ *standard::content-type: //p')
    [ "$found" = "$type" ] || fail "$name is '$found', not $type"
  done
fi
IFS=';' read -ra declared <<< "$(entry MimeType)"
[ ${#declared[@]} -gt 0 ] || fail "the menu entry opens no file type"
for type in "${declared[@]}"; do
  [ -z "$type" ] && continue
  grep -q "^$type:" "$scratch/mime/globs" || fail "MimeType $type is declared by no package"
done

# Software-centre metadata, and the menu entry it launches.
out=$(appstreamcli validate --no-net "$src/chorlet.metainfo.xml" 2>&1) || fail "appstreamcli: $out"
for element in name summary; do
  grep -q "<$element xml:lang=\"ko\">" "$src/chorlet.metainfo.xml" || fail "the metainfo has no Korean $element"
done
launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$src/chorlet.metainfo.xml")
[ "$launchable" = chorlet.desktop ] || fail "the metainfo launches '$launchable'"

# Icons: one PNG per size, RGBA, square, transparent in the corner (the
# rounded tile) and opaque in the middle; the SVG has the same drawing area.
byte() { od -An -tu1 -j "$2" -N 1 "$1" | tr -d ' '; }
be32() { od -An -tu1 -j "$2" -N 4 "$1" | awk '{print $1*16777216 + $2*65536 + $3*256 + $4}'; }
for size in $sizes; do
  png=$icons/chorlet-$size.png
  if [ ! -s "$png" ]; then fail "no $png"; continue; fi
  [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$png is no PNG"
  [ "$(be32 "$png" 16)" = "$size" ] && [ "$(be32 "$png" 20)" = "$size" ] || fail "$png is not $size x $size"
  [ "$(byte "$png" 24)" = 8 ] && [ "$(byte "$png" 25)" = 6 ] || fail "$png is not 8-bit RGBA"
  if command -v convert >/dev/null; then
    corner=$(convert "$png" -format '%[fx:int(255*p{0,0}.a)]' info:)
    middle=$(convert "$png" -format "%[fx:int(255*p{$((size / 2)),$((size / 2))}.a)]" info:)
    [ "$corner" = 0 ] || fail "$png: corner alpha $corner"
    [ "$middle" = 255 ] || fail "$png: middle alpha $middle"
  fi
done
grep -q 'viewBox="0 0 256 256"' "$icons/chorlet.svg" || fail "the SVG has no 256 x 256 view box"
if command -v xmllint >/dev/null; then
  xmllint --noout "$icons/chorlet.svg" || fail "the SVG is not well-formed"
fi

# Manual pages: no groff warnings, each page documents exactly the options
# its program's --help lists (neither needs a display for it), and both carry
# the version the player reports.
for page in chorlet.1 chorlet-render.1; do
  out=$(groff -man -ww -z "$src/$page" 2>&1) || fail "groff $page: $out"
  [ -z "$out" ] || fail "groff warns about $page: $out"
done
options() { grep -oE -- '(^|[][ ,(])--?[a-z][a-z-]*' | sed -E 's/^[^-]+//' | sort -u; }
for pair in "$render:chorlet-render.1" "$player:chorlet.1"; do
  program=${pair%:*} page=${pair##*:}
  help_options=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --help | options)
  page_options=$(groff -man -Tascii -rLL=250n -rHY=0 "$src/$page" 2>/dev/null | col -b | options)
  [ -n "$help_options" ] || fail "$(basename "$program") --help lists no option"
  missing=$(comm -23 <(echo "$help_options") <(echo "$page_options"))
  extra=$(comm -13 <(echo "$help_options") <(echo "$page_options"))
  [ -z "$missing" ] || fail "$page lacks: $missing"
  [ -z "$extra" ] || fail "$page names options the program lacks: $extra"
done
version=$(env -u DISPLAY -u WAYLAND_DISPLAY "$player" --version)
for page in chorlet.1 chorlet-render.1; do
  page_version=$(sed -n 's/^\.TH .*"Chorlet \([^"]*\)".*/\1/p' "$src/$page")
  [ "$version" = "chorlet $page_version" ] || fail "$page is of Chorlet $page_version; chorlet --version says $version"
done

[ "$failures" -eq 0 ] || exit 1
echo "desktop files: all checks passed"
