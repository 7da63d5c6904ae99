#!/bin/sh
# under-xvfb.sh WIDTHxHEIGHT COMMAND...: runs COMMAND on a private X display of that size,
# the way a clerk's small screen shows the windows; exit 77 (skipped) without Xvfb.
size=$1
shift
if ! command -v Xvfb >/dev/null 2>&1; then
    echo "Xvfb is not installed: nothing to show the windows on"
    exit 77
fi
dir=$(mktemp -d)
# The server picks a free display itself and writes its number: no race with other runs.
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$dir/display" 2>"$dir/log" &
server=$!
manager=
cleanup() {
    [ -n "$manager" ] && kill "$manager" 2>/dev/null
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
tries=0
while [ ! -s "$dir/display" ] && [ "$tries" -lt 200 ]; do
    sleep 0.1
    tries=$((tries + 1))
done
if [ ! -s "$dir/display" ]; then
    echo "Xvfb did not start:"
    cat "$dir/log"
    exit 77
fi
export DISPLAY=":$(cat "$dir/display")"
# A window manager, as on a clerk's desktop: it adds the title bar and borders that must
# fit on the screen too. Its start-up command says when it manages the screen.
if command -v openbox >/dev/null 2>&1; then
    openbox --sm-disable --startup "touch $dir/managed" >"$dir/wm.log" 2>&1 &
    manager=$!
    tries=0
    while [ ! -e "$dir/managed" ] && [ "$tries" -lt 200 ]; do
        sleep 0.1
        tries=$((tries + 1))
    done
    if [ ! -e "$dir/managed" ]; then
        echo "openbox did not start:"
        cat "$dir/wm.log"
        exit 77
    fi
fi
QT_QPA_PLATFORM=xcb "$@"
