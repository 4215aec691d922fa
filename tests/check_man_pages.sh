#!/bin/sh
# SPDX-License-Identifier: MIT
# The manual pages format without a warning, and every function the
# library exports has a section-3 page of its name in the build's man tree.
set -eu
source_dir=$1 build_man=$2
status=0
for page in "$source_dir"/packaging/man/*.[13]; do
    warnings=$(groff -t -man -ww -z "$page" 2>&1)
    if [ -n "$warnings" ]; then
        echo "$page: $warnings"
        status=1
    fi
done
for name in $(sed -n 's/^ *\([A-Za-z0-9_]*\);$/\1/p' "$source_dir/lib/periph.map"); do
    if [ ! -e "$build_man/$name.3.gz" ]; then
        echo "no manual page for $name"
        status=1
    elif ! zcat "$build_man/$name.3.gz" | sed -n '/^\.SH NAME/,/^\.SH/p' | grep -qw "$name"; then
        echo "$name.3 does not name $name"
        status=1
    fi
done
[ "$status" -eq 0 ] && echo "manual pages: all checked"
exit "$status"
