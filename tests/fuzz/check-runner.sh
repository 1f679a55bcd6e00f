#!/bin/sh
# Checks scripts/fuzz with stand-in fuzz binaries (no clang needed): what each target is given,
# that the committed corpus is only read, that a finding ends only its target's run and is named
# at the end, and how a wrong target name ends the run.
#   check-runner.sh SOURCE_DIR WORK_DIR
set -eu
source_dir=$1
work=$2
rm -rf "$work"
mkdir -p "$work/build/bin"
build="$work/build"
runner="$source_dir/scripts/fuzz"
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# A target that records its arguments, one a line, and reports as libFuzzer does at its end.
cat >"$build/bin/fuzz_compiled_file" <<'EOF'
#!/bin/sh
printf '%s\n' "$@" >"$(dirname "$0")/../arguments.txt"
echo "#42	DONE   cov: 7 ft: 9 corp: 1/1b"
EOF
# A target that finds a fault, the way libFuzzer reports one.
cat >"$build/bin/fuzz_template" <<'EOF'
#!/bin/sh
for argument in "$@"; do
    case $argument in -artifact_prefix=*) prefix=${argument#-artifact_prefix=} ;; esac
done
echo fault >"${prefix}crash-0123"
echo "==1== ERROR: AddressSanitizer: heap-buffer-overflow"
echo "artifact_prefix='$prefix'; Test unit written to ${prefix}crash-0123"
exit 1
EOF
# An image target, after the finding: it records its arguments and sanitizer options.
cat >"$build/bin/fuzz_image_png" <<'EOF'
#!/bin/sh
{ printf '%s\n' "$@"; echo "ASAN_OPTIONS=$ASAN_OPTIONS"; } >"$(dirname "$0")/../image.txt"
echo "#7	DONE   cov: 3 ft: 4 corp: 1/1b"
EOF
# A target that finds a fault and saves no input.
cat >"$build/bin/fuzz_pkcs7" <<'EOF'
#!/bin/sh
echo "==1== ERROR: libFuzzer: out-of-memory (used: 2100Mb; exceeds: 2048Mb)"
exit 1
EOF
chmod +x "$build/bin/fuzz_compiled_file" "$build/bin/fuzz_template" "$build/bin/fuzz_image_png" \
    "$build/bin/fuzz_pkcs7"
printf 'compiled_file\ntemplate\nimage_png\npkcs7\n' >"$build/fuzz-targets.txt"
before=$(ls -lR "$source_dir/tests/fuzz/corpus" | cksum)

# One target: its time, limits, dictionary, the scratch corpus first and the committed one last;
# the build directory is named relative to the current one, and the target is given absolute
# paths (targets run in a scratch directory of their own).
if ! (cd "$work" && FUZZ_TARGET=compiled_file FUZZ_SECONDS=3 "$runner" build) >"$work/one.txt" 2>&1; then
    fail "a clean run ended with an error: $(cat "$work/one.txt")"
fi
arguments="$build/arguments.txt"
for expected in -max_total_time=3 -rss_limit_mb=2048 -malloc_limit_mb=2048 -timeout=10 \
    "-dict=$source_dir/tests/fuzz/compiled_file.dict" \
    "-artifact_prefix=$build/fuzz-findings/compiled_file/"; do
    grep -qxF -- "$expected" "$arguments" || fail "argument $expected missing"
done
[ "$(tail -n 2 "$arguments" | head -n 1)" = "$build/fuzz-corpus/compiled_file" ] ||
    fail "the scratch corpus is not the first corpus directory"
[ "$(tail -n 1 "$arguments")" = "$source_dir/tests/fuzz/corpus/compiled_file" ] ||
    fail "the committed corpus is not the last argument"
grep -qF 'cov: 7 ft: 9' "$work/one.txt" || fail "the coverage line is not shown"

# Every target in order: a finding names the target and the input's path, the targets after it
# still run, and the end names every finding again and gives exit code 1.
status=0
FUZZ_SECONDS=1 ASAN_OPTIONS=detect_leaks=1 "$runner" "$build" >"$work/all.txt" 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "findings gave exit code $status, not 1"
grep -qxF "fuzz: template found a fault: $build/fuzz-findings/template/crash-0123" "$work/all.txt" ||
    fail "the finding is not named: $(cat "$work/all.txt")"
[ -f "$build/fuzz-findings/template/crash-0123" ] || fail "the finding's input is not kept"
[ -f "$build/image.txt" ] || fail "the target after a finding did not run"
sed -n '/^fuzz: findings:$/,$p' "$work/all.txt" >"$work/summary.txt"
grep -qxF "  template found a fault: $build/fuzz-findings/template/crash-0123" "$work/summary.txt" &&
    grep -qxF "  pkcs7 found a fault: no input saved, see $build/fuzz-logs/pkcs7.log" \
        "$work/summary.txt" || fail "the summary does not name both findings: $(cat "$work/all.txt")"
# The image targets: a lower limit on one block, a small quarantine added to the caller's
# sanitizer options.
for expected in -rss_limit_mb=2048 -malloc_limit_mb=1024 \
    "ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=16"; do
    grep -qxF -- "$expected" "$build/image.txt" || fail "image target: $expected missing"
done

# A name that is no target, and a time that is no number.
status=0
FUZZ_TARGET=nosuch "$runner" "$build" >"$work/name.txt" 2>&1 || status=$?
[ "$status" -eq 2 ] && grep -q "no fuzz target 'nosuch'" "$work/name.txt" ||
    fail "an unknown target: exit $status, $(cat "$work/name.txt")"
status=0
FUZZ_SECONDS=1m "$runner" "$build" >"$work/time.txt" 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "FUZZ_SECONDS=1m gave exit code $status"

[ "$(ls -lR "$source_dir/tests/fuzz/corpus" | cksum)" = "$before" ] ||
    fail "the committed corpus changed"
echo "$failures failed"
[ "$failures" -eq 0 ]
