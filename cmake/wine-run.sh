#!/bin/sh
# Runs a Windows program under Wine, in a Wine prefix of the build's own.
#
#   wine-run.sh PREFIX ARCH PROGRAM [ARGUMENT...]
#
# PREFIX is made on first use (ARCH win32 or win64), once even when several programs start at
# the same time. Wine's own messages are silenced and the program's exit status is returned.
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

exec wine "$@"
