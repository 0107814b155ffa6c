#!/bin/sh
# Runs a Windows program under Wine, in a Wine prefix of the build's own.
#
#   wine-run.sh PREFIX ARCH PROGRAM [ARGUMENT...]
#
# PREFIX is made on first use (ARCH win32 or win64), once even when several programs start at
# the same time. Wine's own messages are silenced and the program's exit status is returned.
# A program that Wine could not start at all is started again, up to three tries in all.
set -eu
prefix=$1
arch=$2
shift 2

export WINEPREFIX="$prefix"
export WINEARCH="$arch"
export WINEDEBUG=-all
# No Mono or Gecko: the programs need neither, and Wine would offer to download them.
export WINEDLLOVERRIDES="mscoree,mshtml="

if [ ! -f "$prefix/.korvanthisel-ready" ]; then
    mkdir -p "$(dirname "$prefix")"
    (
        flock 9
        if [ ! -f "$prefix/.korvanthisel-ready" ]; then
            rm -rf "$prefix"
            wineboot --init >/dev/null 2>&1
            wineserver --wait
            touch "$prefix/.korvanthisel-ready"
        fi
    ) 9>"$prefix.lock"
fi

# Wine's server and its service processes outlive the program by a few seconds, and a caller
# that reads the program's output (CTest does) would wait for them to let go of it. Start them
# first, detached from our output, and keep the server for a while between programs.
wineserver -p30 </dev/null >/dev/null 2>&1 || true
wine cmd.exe /c exit </dev/null >/dev/null 2>&1 || true

# Wine loads the program itself, and falls back to its own start.exe when that fails; start.exe
# then writes the line below as the first of its output and exits with status 1. Rarely that
# happens to a program that starts at the next try, so only then is it started again: it has not
# run, and a failure or crash of the program itself is never retried.
launch_failed="Application could not be started, or no application associated"
launch_failed="$launch_failed with the specified file."
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
tries=3
attempt=1
while :; do
    { status=0; wine "$@" || status=$?; echo "$status" >"$scratch/status"; } | tee "$scratch/output"
    status=$(cat "$scratch/status")
    first_line=$(head -n 1 "$scratch/output" | tr -d '\r')
    if [ "$status" -ne 1 ] || [ "$first_line" != "$launch_failed" ] ||
        [ "$attempt" -ge "$tries" ]; then
        exit "$status"
    fi
    echo "wine-run.sh: Wine could not start $1 (try $attempt of $tries); starting it again" >&2
    attempt=$((attempt + 1))
done
