#!/bin/sh
# make_golden.py, run on a copy of the fixtures and expected files, writes them as they are
# checked in: none was edited by hand after it was generated.
# usage: regenerated_test.sh PYTHON
set -eu
python=${1:-python3}
here=$(cd "$(dirname "$0")/.." && pwd)
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
cp -R "$here/golden" "$here/fixtures" "$copy/"
"$python" "$copy/golden/make_golden.py"
diff -r "$here/golden" "$copy/golden"
diff -r "$here/fixtures" "$copy/fixtures"
echo "the fixtures and expected files are as make_golden.py writes them"
