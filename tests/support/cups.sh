#!/bin/sh
# A private CUPS for the print tests: its own configuration and spool folders, a local
# socket instead of the system's, and raw queues whose devices are AppSocket listeners on
# loopback, as network printers speak it. Installs nothing.
#
#   cups.sh start DIR PORT [PORT2]
#                            starts cupsd in DIR, adds the queue tavorin-test (the default
#                            printer) for 127.0.0.1:PORT and, with PORT2, the queue
#                            tavorin-second for 127.0.0.1:PORT2, and prints the CUPS_SERVER
#                            value to use (the socket path)
#   cups.sh stop DIR         stops that cupsd
set -eu

command_name=$1
dir=$2
queue=tavorin-test

stop() {
    if [ -f "$dir/cupsd.pid" ]; then
        pid=$(cat "$dir/cupsd.pid")
        kill "$pid" 2>/dev/null || true
        i=0
        while kill -0 "$pid" 2>/dev/null && [ $i -lt 50 ]; do
            sleep 0.1
            i=$((i + 1))
        done
        rm -f "$dir/cupsd.pid"
    fi
}

case "$command_name" in
start)
    port=$3
    command -v cupsd >/dev/null 2>&1 || { echo "cupsd is not installed" >&2; exit 2; }
    command -v lpadmin >/dev/null 2>&1 || { echo "lpadmin is not installed" >&2; exit 2; }
    mkdir -p "$dir/etc/ppd" "$dir/etc/ssl" "$dir/spool/tmp" "$dir/cache" "$dir/state/certs" "$dir/log"
    # The scheduler runs its backends as the lp user, which must reach the spool.
    chmod 755 "$dir" "$dir/etc" "$dir/cache" "$dir/state" "$dir/log"
    chmod 1777 "$dir/spool" "$dir/spool/tmp"
    socket="$dir/cups.sock"
    cat > "$dir/etc/cupsd.conf" <<CONF
Listen $socket
LogLevel warn
Browsing No
WebInterface No
DefaultAuthType None
MaxLogSize 0
<Location />
  Order allow,deny
  Allow all
</Location>
<Location /admin>
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order allow,deny
    Allow all
  </Limit>
</Policy>
CONF
    cat > "$dir/etc/cups-files.conf" <<CONF
ServerRoot $dir/etc
RequestRoot $dir/spool
TempDir $dir/spool/tmp
CacheDir $dir/cache
StateDir $dir/state
ServerBin /usr/lib/cups
DataDir /usr/share/cups
DocumentRoot /usr/share/cups/doc-root
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
FileDevice No
SystemGroup root
CONF
    cupsd -f -c "$dir/etc/cupsd.conf" -s "$dir/etc/cups-files.conf" >"$dir/log/cupsd.out" 2>&1 &
    echo $! > "$dir/cupsd.pid"
    i=0
    while [ ! -S "$socket" ] && [ $i -lt 100 ]; do
        if ! kill -0 "$(cat "$dir/cupsd.pid")" 2>/dev/null; then
            echo "cupsd did not start:" >&2
            cat "$dir/log/cupsd.out" "$dir/log/error_log" >&2 2>/dev/null || true
            exit 3
        fi
        sleep 0.1
        i=$((i + 1))
    done
    [ -S "$socket" ] || { echo "cupsd opened no socket" >&2; stop; exit 3; }
    export CUPS_SERVER="$socket"
    # A raw queue passes the job to the device unchanged.
    if ! lpadmin -p "$queue" -E -v "socket://127.0.0.1:$port" -m raw >"$dir/log/lpadmin.out" 2>&1; then
        echo "lpadmin could not add the queue:" >&2
        cat "$dir/log/lpadmin.out" >&2
        stop
        exit 4
    fi
    lpadmin -d "$queue" >>"$dir/log/lpadmin.out" 2>&1
    if [ -n "${4:-}" ]; then
        if ! lpadmin -p tavorin-second -E -v "socket://127.0.0.1:$4" -m raw >>"$dir/log/lpadmin.out" 2>&1; then
            echo "lpadmin could not add the second queue:" >&2
            cat "$dir/log/lpadmin.out" >&2
            stop
            exit 4
        fi
    fi
    echo "$socket"
    ;;
stop)
    stop
    ;;
*)
    echo "usage: cups.sh start DIR PORT [PORT2] | stop DIR" >&2
    exit 1
    ;;
esac
