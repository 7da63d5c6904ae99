#!/usr/bin/env bash
# The reference of docs/COMPONENT.md is what `tavorin describe` prints from the component
# module; a change to the public classes that is not in the document fails here.
#   describe_test.sh TAVORIN COMPONENT_MD
set -euo pipefail
work=$(mktemp -d /tmp/tavorin-describe.XXXXXX)
trap 'rm -rf "$work"' EXIT
TAVORIN_REGISTRY=$work/registry.ini "$1" describe >"$work/now.md"
# The front-end developer's guide stands before the reference; the reference is the rest
# of the file, from its heading on, exactly as the component prints it.
heading=$(head -n 1 "$work/now.md")
grep -qxF "$heading" "$2" || { echo "docs/COMPONENT.md has no \"$heading\"" >&2; exit 1; }
awk -v heading="$heading" '$0 == heading { found = 1 } found' "$2" >"$work/documented.md"
if ! diff -u "$work/documented.md" "$work/now.md"; then
    echo "docs/COMPONENT.md differs from the component: make it anew with" >&2
    echo "  build/dev/bin/tavorin describe, in place of the reference in docs/COMPONENT.md" >&2
    exit 1
fi
