#!/usr/bin/env bash
# The message catalogs are complete: every text marked in the sources today
# has a translation in each language's catalog, none of them fuzzy (a text
# changed since it was translated), and msgfmt accepts every catalog with its
# format checks (a translation keeps the source's %s and %d).
# Usage: test_catalogs.sh SOURCE_DIR
set -euo pipefail
src=$1
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The template as the sources make it now (not the one committed, which may
# lag behind a new text).
"$src/scripts/update-pot" "$scratch/chorlet.pot"
marked=$(grep -c '^msgid ' "$scratch/chorlet.pot")
[ "$marked" -gt 50 ] || fail "only $marked texts are marked for translation"

while read -r lang; do
  [ -n "$lang" ] || continue
  po=$src/po/$lang.po
  out=$(msgfmt --check --statistics -o /dev/null "$po" 2>&1) || fail "$lang: msgfmt: $out"
  msgmerge --quiet --no-wrap -o "$scratch/$lang.po" "$po" "$scratch/chorlet.pot"
  untranslated=$(msgattrib --untranslated --no-obsolete "$scratch/$lang.po" | grep '^msgid ' | grep -v '^msgid ""$' || true)
  [ -z "$untranslated" ] || fail "$lang: untranslated: $untranslated"
  fuzzy=$(msgattrib --only-fuzzy --no-obsolete "$scratch/$lang.po" | grep '^msgid ' | grep -v '^msgid ""$' || true)
  [ -z "$fuzzy" ] || fail "$lang: fuzzy: $fuzzy"
  # The catalog as committed, too: a fuzzy entry there would be dropped by
  # msgfmt and show English.
  fuzzy=$(msgattrib --only-fuzzy --no-obsolete "$po" | grep '^msgid ' | grep -v '^msgid ""$' || true)
  [ -z "$fuzzy" ] || fail "$lang.po holds fuzzy entries: $fuzzy"
done < "$src/po/LINGUAS"

[ "$failures" = 0 ] || exit 1
echo "catalogs complete ($marked texts)"
