#!/usr/bin/env bash
# The command lines speak the listener's language: --help and the messages of
# chorlet and chorlet-render are Korean under ko_KR.UTF-8 and the English
# source texts under C and C.UTF-8; what programs read (--info, --lyrics)
# stays the same in every language. The programs are started from another
# folder, so they find their catalogs as they find their data.
# Usage: test_help_languages.sh CHORLET CHORLET_RENDER LOCPATH DEMO_SONG
set -euo pipefail
player=$1 render=$2 locales=$3 song=$4
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
cd "$(mktemp -d)"
# The test's own ko_KR.UTF-8, built in the build tree: the system need not
# have generated it.
export LOCPATH=$locales
unset LC_ALL LC_MESSAGES LANGUAGE

# program | arguments | LANG | exit status | stream | a line the stream holds
cases=(
  "$player|--help|C|0|out|Usage: chorlet [--fresh] [-e] [--] [FILE | FOLDER]..."
  "$player|--help|C.UTF-8|0|out|  -e, --enqueue  Only add the files to the playlist; start none of them."
  "$player|--help|ko_KR.UTF-8|0|out|사용법: chorlet [--fresh] [-e] [--] [FILE | FOLDER]..."
  "$player|--help|ko_KR.UTF-8|0|out|  -e, --enqueue  파일을 재생 목록에 추가만 하고, 재생은 하지 않습니다."
  "$player|--bogus|C|2|err|chorlet: unknown option --bogus (see chorlet --help; a file whose name begins with - goes after --)"
  "$player|--bogus|ko_KR.UTF-8|2|err|chorlet: 알 수 없는 옵션 --bogus (chorlet --help 참고. 이름이 -로 시작하는 파일은 -- 뒤에 두십시오)"
  "$render|--help|C|0|out|Usage: chorlet-render SONG... -o OUTPUT [--raw | --type KIND] [--rate HZ]"
  "$render|--help|ko_KR.UTF-8|0|out|사용법: chorlet-render SONG... -o OUTPUT [--raw | --type KIND] [--rate HZ]"
  "$render|--help|ko_KR.UTF-8|0|out|  -h, --help           이 도움말을 보여 줍니다."
  "$render||C|1|err|chorlet-render: no song given (see --help)"
  "$render||ko_KR.UTF-8|1|err|chorlet-render: 곡을 주지 않았습니다 (--help 참고)"
  "$render|--info missing.ims|C|1|err|chorlet-render: missing.ims: no such file"
  "$render|--info missing.ims|ko_KR.UTF-8|1|err|chorlet-render: missing.ims: 파일이 없습니다"
  "$render|--seconds x a.ims|ko_KR.UTF-8|1|err|chorlet-render: --seconds에는 0에서 86400 사이의 초를 주십시오('x'는 안 됩니다)"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r program arguments lang status stream line <<< "$entry"
  read -ra args <<< "$arguments"
  got=0
  LANG=$lang "$program" "${args[@]}" > out 2> err || got=$?
  [ "$got" = "$status" ] || fail "LANG=$lang $(basename "$program") $arguments: exit $got, not $status"
  grep -qxF -- "$line" "$stream" || fail "LANG=$lang $(basename "$program") $arguments: no line '$line' in std$stream: $(cat "$stream")"
done

# The Korean help is all Korean prose: no English sentence of the C help is
# left over in it (options, metavariables and file names aside).
LANG=ko_KR.UTF-8 "$render" --help > ko.txt
LANG=C "$render" --help > c.txt
[ "$(wc -l < ko.txt)" -gt 40 ] || fail "the Korean help is cut short"
grep -q 'Renders\|Print\|Write\|Stop after' ko.txt && fail "English left in the Korean help: $(grep 'Renders\|Print\|Write\|Stop after' ko.txt)"

# Machine-read output is the same whatever the language.
for task in --info --lyrics; do
  LANG=C "$render" $task "$song" > c.txt 2>/dev/null || fail "$task under C failed"
  LANG=ko_KR.UTF-8 "$render" $task "$song" > ko.txt 2>/dev/null || fail "$task under ko_KR failed"
  [ -s c.txt ] || fail "$task printed nothing"
  cmp -s c.txt ko.txt || fail "$task differs under ko_KR.UTF-8: $(diff c.txt ko.txt)"
done
LANG=ko_KR.UTF-8 "$render" --info "$song" > ko.txt 2>/dev/null || true
for key in file title duration mode bank lyrics singer instruments missing; do
  grep -q "^$key: " ko.txt || fail "--info under ko_KR.UTF-8 lacks the key $key:"
done

# Where the system lacks the Korean locale, the texts stay English.
LOCPATH=$PWD/no-locales LANG=ko_KR.UTF-8 "$render" > out 2> err || true
grep -qx 'chorlet-render: no song given (see --help)' err || fail "without the locale: $(cat err)"

# A song without lyrics: its lyrics value is the English status text, in
# any language.
cp "$song" bare.ims
LANG=ko_KR.UTF-8 "$render" --info bare.ims > ko.txt 2>/dev/null || fail "--info of a song without lyrics failed"
grep -qx 'lyrics: No Lyrics.' ko.txt || fail "--info under ko_KR.UTF-8 says $(grep '^lyrics:' ko.txt)"

[ "$failures" = 0 ] || exit 1
echo "command lines speak both languages"
