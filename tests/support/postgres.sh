#!/usr/bin/env bash
# Starts and stops a private PostgreSQL cluster for the tests: its own folder, its own
# port on 127.0.0.1 and its own socket folder, so it never meets a system cluster.
#
#   tests/support/postgres.sh start DIR   # writes the settings to DIR/env and prints them,
#                                         # passwords left out
#   tests/support/postgres.sh stop DIR
#
# DIR/env holds TAVORIN_TEST_PG_HOST, _PORT, _SOCKET (the socket folder), _USER, _PASSWORD
# (a superuser), the login
# TAVORIN_TEST_PG_ODD_USER / _ODD_PASSWORD whose password holds ";", "{" and "}", and
# TAVORIN_TEST_PG_LOG, the server's log, where every session it authorizes is noted,
# TAVORIN_TEST_ODBC_DRIVER, the unixODBC name of the PostgreSQL driver when one is
# registered, and ODBCSYSINI, the tests' own copy of the machine's driver list with the
# drivers' logs off. Source it before ctest; tests that find no settings skip and say so.
set -euo pipefail

die() { echo "postgres.sh: $*" >&2; exit 1; }

find_bindir() {
    local d
    for d in /usr/lib/postgresql/15/bin $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -rV); do
        if [[ -x "$d/pg_ctl" && -x "$d/initdb" ]]; then echo "$d"; return 0; fi
    done
    if command -v pg_ctl >/dev/null 2>&1; then dirname "$(command -v pg_ctl)"; return 0; fi
    return 1
}

# Runs a command as the cluster's owner: postgres refuses to run as root.
as_owner() {
    if [[ $(id -u) -eq 0 ]]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

# A port nobody listens on, below the kernel's range of ports for outgoing connections: a
# port in that range may be taken by a client's connection between the check and the
# server's start ("Address already in use").
free_port() {
    local p low=32768
    if [[ -r /proc/sys/net/ipv4/ip_local_port_range ]]; then
        read -r low _ </proc/sys/net/ipv4/ip_local_port_range
    fi
    ((low > 12000)) || low=32768
    for p in $(seq $((low - 10000 + RANDOM % 8000)) $((low - 1))); do
        if ! (exec 3<>/dev/tcp/127.0.0.1/$p) 2>/dev/null; then echo "$p"; return 0; fi
    done
    return 1
}

odbc_driver() {
    command -v odbcinst >/dev/null 2>&1 || return 0
    local name
    for name in "PostgreSQL Unicode" "PostgreSQL ANSI" "PostgreSQL"; do
        if odbcinst -q -d -n "$name" >/dev/null 2>&1; then echo "$name"; return 0; fi
    done
    # Registered nowhere yet: register the installed driver under its usual name.
    local lib
    for lib in /usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so /usr/lib/*/odbc/psqlodbcw.so; do
        if [[ -f "$lib" ]]; then
            printf '[PostgreSQL Unicode]\nDescription=PostgreSQL ODBC driver (Unicode)\nDriver=%s\n' "$lib" \
                | odbcinst -i -d -r >/dev/null 2>&1 || true
            if odbcinst -q -d -n "PostgreSQL Unicode" >/dev/null 2>&1; then echo "PostgreSQL Unicode"; fi
            return 0
        fi
    done
}

# The machine's driver list as the tests' own, with the drivers' logs off: Debian
# registers the PostgreSQL driver with CommLog=1, which leaves a psqlodbc_*.log file in
# /tmp for every connection the tests open.
private_odbc() {
    local dir=$1 drivers
    mkdir -p "$dir/odbc"
    drivers=$(odbcinst -j 2>/dev/null | sed -n 's/^DRIVERS[.]*: *//p')
    if [[ -n "$drivers" && -f "$drivers" ]]; then
        sed -E 's/^(CommLog|Debug)[[:space:]]*=.*/\1=0/' "$drivers" >"$dir/odbc/odbcinst.ini"
    else
        : >"$dir/odbc/odbcinst.ini"
    fi
    : >"$dir/odbc/odbc.ini"
}

start() {
    local dir=$1
    local bindir
    bindir=$(find_bindir) || die "no PostgreSQL server found (install postgresql)"
    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd)
    if [[ -f "$dir/env" && -d "$dir/data" ]] \
        && as_owner "$bindir/pg_ctl" -D "$dir/data" status >/dev/null 2>&1; then
        # Already running from an earlier start: hand out the same settings.
        print_settings "$dir"
        return 0
    fi
    # Left over from a run that did not stop: start afresh.
    rm -rf "$dir/data" "$dir/socket" "$dir/env"
    mkdir -p "$dir/data" "$dir/socket"
    local password odd_password port
    password="tv$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')"
    odd_password='se;mi}co{lon'
    printf '%s\n' "$password" >"$dir/pwfile"
    chmod 600 "$dir/pwfile"
    if [[ $(id -u) -eq 0 ]]; then
        id postgres >/dev/null 2>&1 || die "no postgres system user to run the server as"
        chown -R postgres: "$dir"
        # runuser needs to reach the folder from the top.
        chmod o+x "$dir"
    fi
    as_owner "$bindir/initdb" -D "$dir/data" -U tavorin --pwfile="$dir/pwfile" \
        --auth=scram-sha-256 -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 \
        || { cat "$dir/initdb.log" >&2; die "initdb failed"; }
    rm -f "$dir/pwfile"
    # A port taken between the check and the start is tried again with another.
    local attempt
    for attempt in 1 2 3; do
        port=$(free_port) || die "no free port"
        if as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
            -o "-p $port -k $dir/socket -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=200 -c log_connections=on" \
            start >/dev/null; then
            break
        fi
        if ((attempt == 3)) || ! grep -q "Address already in use" "$dir/server.log"; then
            cat "$dir/server.log" >&2
            die "the server did not start"
        fi
    done
    PGPASSWORD=$password "$bindir/psql" -h 127.0.0.1 -p "$port" -U tavorin -d postgres -q \
        -v ON_ERROR_STOP=1 -v odd="$odd_password" <<'SQL' >/dev/null
CREATE ROLE tavorin_odd LOGIN CREATEDB PASSWORD :'odd';
CREATE DATABASE tavorin;
CREATE DATABASE tavorin_odd OWNER tavorin_odd;
SQL
    local driver
    driver=$(odbc_driver || true)
    private_odbc "$dir"
    {
        echo "export TAVORIN_TEST_PG_HOST=127.0.0.1"
        echo "export TAVORIN_TEST_PG_PORT=$port"
        echo "export TAVORIN_TEST_PG_SOCKET=$dir/socket"
        echo "export TAVORIN_TEST_PG_USER=tavorin"
        echo "export TAVORIN_TEST_PG_PASSWORD=$password"
        echo "export TAVORIN_TEST_PG_ODD_USER=tavorin_odd"
        echo "export TAVORIN_TEST_PG_ODD_PASSWORD='$odd_password'"
        echo "export TAVORIN_TEST_ODBC_DRIVER='$driver'"
        echo "export ODBCSYSINI=$dir/odbc"
        echo "export TAVORIN_TEST_PG_BINDIR=$bindir"
        echo "export TAVORIN_TEST_PG_LOG=$dir/server.log"
    } >"$dir/env"
    chmod 644 "$dir/env"
    print_settings "$dir"
}

# What a log may show: the settings without the passwords (those stay in DIR/env).
print_settings() {
    local line
    while IFS= read -r line; do
        case $line in
            "export TAVORIN_TEST_PG_PASSWORD="* | "export TAVORIN_TEST_PG_ODD_PASSWORD="*)
                echo "${line%%=*}=(in $1/env)" ;;
            *) echo "$line" ;;
        esac
    done <"$1/env"
}

stop() {
    local dir=$1
    local bindir
    bindir=$(find_bindir) || die "no PostgreSQL server found"
    [[ -d "$dir/data" ]] || exit 0
    as_owner "$bindir/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
    rm -rf "$dir/data" "$dir/socket" "$dir/env"
}

case "${1:-}" in
    start) [[ $# -eq 2 ]] || die "usage: $0 start DIR"; start "$2" ;;
    stop) [[ $# -eq 2 ]] || die "usage: $0 stop DIR"; stop "$2" ;;
    *) die "usage: $0 start|stop DIR" ;;
esac
