#!/usr/bin/env bash
# Installs the build into a temporary prefix, as `cmake --install` does for an
# administrator, then builds two front-ends against that installation (one with
# pkg-config, one with find_package) and has each produce a statement through it.
#
#   install_test.sh BUILD_DIR SOURCE_DIR
#
# TAVORIN_CONSUMER_CFLAGS: extra C flags for the front-ends (the sanitizers of the build).
set -euo pipefail

build=$1
source=$2
work=$(mktemp -d /tmp/tavorin-install-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "cmake --install"; }

for f in bin/tavorin include/prjTavorin.h include/prjTavorinVersion.h share/man/man1/tavorin.1; do
    [[ -f $prefix/$f ]] || fail "the installation has no $f"
done
host=$(find "$prefix" -name 'libtavorinhost.so.1' | head -n 1)
[[ -n $host ]] || fail "the installation has no libtavorinhost.so.1"
libdir=$(dirname "$host")
case ${libdir#"$prefix"/} in
    lib | lib64 | lib/*-linux-gnu) ;;
    *) fail "the host library is in ${libdir#"$prefix"/}, not the standard library folder" ;;
esac
soname=$(objdump -p "$host" | awk '$1 == "SONAME" { print $2 }')
[[ $soname == libtavorinhost.so.1 ]] || fail "the host library's SONAME is '$soname'"
[[ -f $libdir/prjTavorin/prjTavorinnew.so ]] || fail "no module in $libdir/prjTavorin"
# The module finds its core, its paint part and its windows part beside itself.
for beside in prjTavorinCore.so prjTavorinPaint.so prjTavorinPdf.so prjTavorinWindows.so; do
    [[ -f $libdir/prjTavorin/$beside ]] || fail "no $beside beside the module"
done
ls "$libdir"/prjTavorin/*.rpt >/dev/null 2>&1 || fail "no report templates beside the module"

version=$("$prefix/bin/tavorin" --version)
export PKG_CONFIG_PATH=$libdir/pkgconfig
pc_version=$(pkg-config --modversion prjTavorin) || fail "pkg-config finds no prjTavorin"
[[ $version == "tavorin $pc_version (host library $pc_version)" ]] \
    || fail "tavorin --version says '$version', pkg-config '$pc_version'"

# The program registers the installed module; the front-ends find it through the registry.
export TAVORIN_REGISTRY=$work/registry.ini
"$prefix/bin/tavorin" register >/dev/null
grep -q "^Module=$libdir/prjTavorin/prjTavorinnew.so$" "$TAVORIN_REGISTRY" \
    || fail "the registry does not name the installed module: $(cat "$TAVORIN_REGISTRY")"
"$prefix/bin/tavorin" init-db "$work/db" --patients 3 >/dev/null

# shellcheck disable=SC2086,SC2046
cc ${TAVORIN_CONSUMER_CFLAGS:-} -o "$work/front_end_pc" "$source/tests/install/consumer/front_end.c" \
    $(pkg-config --cflags --libs prjTavorin) -Wl,-rpath,"$libdir" \
    || fail "the pkg-config front-end does not build"
cmake -S "$source/tests/install/consumer" -B "$work/cmake-build" -G Ninja \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_FLAGS="${TAVORIN_CONSUMER_CFLAGS:-}" \
    -DCMAKE_BUILD_RPATH="$libdir" >"$work/cmake.log" 2>&1 || { cat "$work/cmake.log"; fail "find_package(prjTavorin)"; }
cmake --build "$work/cmake-build" >>"$work/cmake.log" 2>&1 || { cat "$work/cmake.log"; fail "the find_package front-end does not build"; }

passed=0
for front_end in "$work/front_end_pc" "$work/cmake-build/front_end"; do
    out=$work/$(basename "$front_end").txt
    "$front_end" "sqlite:$work/db" PatientData "$out" >"$out.stdout" 2>"$out.stderr" \
        || { cat "$out.stderr"; fail "$front_end"; }
    grep -q "^failed connection: error -\?[0-9]*: Connection to server was not established\. (" \
        "$out.stdout" || fail "$front_end: the failed connection's error: $(cat "$out.stdout")"
    # The notice reaches the host once, as the object's error, not also on its stderr.
    ! grep -q "Notification" "$out.stderr" \
        || fail "$front_end: the component wrote the notice to stderr: $(cat "$out.stderr")"
    grep -q "A000001" "$out" || fail "$front_end wrote no statement of A000001"
    grep -q "TOTAL" "$out" || fail "$front_end wrote a statement without its totals"
    passed=$((passed + 1))
done
echo "$passed passed, 0 failed"
