#!/usr/bin/env bash
# Long random-input run of the SNUS and QTM parsers under AddressSanitizer and
# UndefinedBehaviorSanitizer (the test_fileload_fuzz driver of a TQC_SANITIZE build).
#   bench/fuzz_parsers.sh [total executions, default 2000000] [build folder, default build-test]
#                         [first seed, default 1]
# Runs in chunks of 250000 with seeds 1, 2, ... (or from the first seed given); a chunk that
# fails (a sanitizer report, a crash or a file not stored whole-or-nothing) is counted as a crash
# and its seed and log are named.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
total=${1:-2000000}
build=${2:-$root/build-test}
driver=$build/tests/fileload/test_fileload_fuzz
chunk=250000
[ -x "$driver" ] || { echo "no $driver: build the target test_fileload_fuzz first" >&2; exit 2; }

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TQC_SCHEMA_DIR=$root/schema
export QTEST_FUNCTION_TIMEOUT=86400000 # a chunk runs for minutes; Qt Test would stop it at 5 minutes

done_=0 crashes=0 seed=$((${3:-1} - 1))
logs=$(mktemp -d /tmp/tqc-fuzz.XXXXXX)
start=$(date +%s)
while [ "$done_" -lt "$total" ]; do
    seed=$((seed + 1))
    n=$(( total - done_ < chunk ? total - done_ : chunk ))
    if TQC_FUZZ_SEED=$seed TQC_FUZZ_EXECUTIONS=$n "$driver" >"$logs/seed-$seed.log" 2>&1; then
        grep -o 'executions: .*' "$logs/seed-$seed.log"
    else
        crashes=$((crashes + 1))
        echo "seed $seed FAILED: see $logs/seed-$seed.log"
    fi
    done_=$((done_ + n))
done
echo "total executions: $done_, crashes: $crashes, seconds: $(( $(date +%s) - start ))"
[ "$crashes" -eq 0 ]
