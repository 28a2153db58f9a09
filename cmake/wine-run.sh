#!/bin/sh
# wine-run.sh PROGRAM.exe [ARGS...] - how ctest runs a Windows program: under Wine, in Quillet's private
# prefix, with an X display. The exit status is the program's own.
#
# Wine's long-lived helpers (services.exe, winedevice.exe, ...) inherit the stderr of the wine process that
# starts a session; if that were a test, ctest would keep reading the pipe until the helpers exit (+1.4 s per
# test, or a hang). So the session is started here with stdio detached and kept WINE_RUN_LINGER seconds.
#
# Without DISPLAY a private Xvfb (+ xcompmgr, so layered windows blend) is started once and shared by every
# test that runs while it lives; scripts/test normally provides the display itself.
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../scripts/wineenv.sh"
"$HERE/../scripts/wineprefix" >/dev/null || { echo "wine-run.sh: prefix setup failed" >&2; exit 125; }
if [ -z "${DISPLAY:-}" ]; then
    DISPLAY=$("$HERE/../scripts/xdisplay" shared) || { echo "wine-run.sh: no X display" >&2; exit 125; }
    export DISPLAY
fi
exec 8>"$WINEPREFIX.session.lock"
flock 8                                   # ctest -j: one job starts the session, the others wait
if wineserver -p"${WINE_RUN_LINGER:-30}" </dev/null >/dev/null 2>&1 8>&-; then   # 2 = already running
    wine cmd /c exit 0 </dev/null >/dev/null 2>&1 8>&-
fi
flock -u 8
exec 8>&-
exec wine "$@"
