#!/bin/sh
# Checks scripts/fuzz with stand-in fuzz binaries (no clang needed): what each target is given,
# that the committed corpus is only read, and how a finding and a wrong target name end the run.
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
chmod +x "$build/bin/fuzz_compiled_file" "$build/bin/fuzz_template"
printf 'compiled_file\ntemplate\n' >"$build/fuzz-targets.txt"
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

# Every target in order: the finding stops the run with the target's name and the input's path.
status=0
FUZZ_SECONDS=1 "$runner" "$build" >"$work/all.txt" 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "a finding gave exit code $status, not 1"
grep -qxF "fuzz: template found a fault: $build/fuzz-findings/template/crash-0123" "$work/all.txt" ||
    fail "the finding is not named: $(cat "$work/all.txt")"
[ -f "$build/fuzz-findings/template/crash-0123" ] || fail "the finding's input is not kept"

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
