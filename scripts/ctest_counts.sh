# Sourced by scripts/test and scripts/test-tsan: runs ctest and keeps the
# counts of passed and failed tests in $passed and $failed. Every test brings
# its own display and session bus (tests/isolate.sh): no xvfb-run around it.
passed=${passed:-0}
failed=${failed:-0}

# run_ctest DIR [ctest args...]: runs ctest in DIR and adds its counts.
run_ctest() {
  local dir=$1
  shift
  local log
  log=$(mktemp)
  local status=0
  (cd "$dir" && ctest --output-on-failure "$@") 2>&1 | tee "$log" || status=$?
  local line
  line=$(grep -E '[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1 || true)
  rm -f "$log"
  if [ -n "$line" ]; then
    local bad total
    bad=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
    total=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$line")
    passed=$((passed + total - bad))
    failed=$((failed + bad))
  fi
  if [ "$status" -ne 0 ]; then
    echo "tests: $passed passed, $((failed > 0 ? failed : 1)) failed"
    exit "$status"
  fi
}

# run_sanitized SANITIZER BUILD_TYPE TEST...: builds only the named test
# programs (and chorlet-render, which the window tests run) with the GUI under
# the sanitizer in their own tree, and runs them.
run_sanitized() {
  local sanitizer=$1 type=$2
  shift 2
  local dir="$top/build-$sanitizer-gui"
  cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" \
    -DCHORLET_SANITIZE="$sanitizer" -DCHORLET_BENCH=OFF -DCHORLET_WERROR="${CHORLET_WERROR:-OFF}" >/dev/null
  cmake --build "$dir" -j "$(nproc)" --target "$@" chorlet-render
  run_ctest "$dir" -R "^($(IFS='|'; echo "$*"))\$"
}
