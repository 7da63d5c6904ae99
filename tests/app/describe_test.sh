#!/usr/bin/env bash
# docs/COMPONENT.md is what `tavorin describe` prints from the component module; a change to
# the public classes that is not in the document fails here.
#   describe_test.sh TAVORIN COMPONENT_MD
set -euo pipefail
work=$(mktemp -d /tmp/tavorin-describe.XXXXXX)
trap 'rm -rf "$work"' EXIT
TAVORIN_REGISTRY=$work/registry.ini "$1" describe >"$work/now.md"
if ! diff -u "$2" "$work/now.md"; then
    echo "docs/COMPONENT.md differs from the component: make it anew with" >&2
    echo "  build/dev/bin/tavorin describe > docs/COMPONENT.md" >&2
    exit 1
fi
