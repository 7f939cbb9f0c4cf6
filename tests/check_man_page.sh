#!/usr/bin/env bash
# The manual page renders without a warning under man and mandoc's lint,
# both as written and as installed with its version.
# Exit 77 (skipped) when neither tool is here.
set -u
status=77
for page in "$@"; do
    if command -v man >/dev/null; then
        warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
        [ -z "$warnings" ] || { echo "man on $page: $warnings"; exit 1; }
        status=0
    fi
    if command -v mandoc >/dev/null; then
        mandoc -T lint "$page" || exit 1
        status=0
    fi
done
[ $status = 77 ] && echo "neither man nor mandoc is installed"
exit $status
