#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every source file of the tree names its licence in its first line (after a #! line).
# Lists the files that do not and fails; with --add, adds the line to them instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
line='SPDX-License-Identifier: GPL-3.0-or-later'
missing=0
while read -r file; do
    case "$file" in
    *.cpp | *.h | *.c | *.cpp.in | *.mjs | *.js) prefix='// ' ;;
    *CMakeLists.txt | *.cmake | *.sh | *.py | .ci/run | packaging/vorenta-autostart | packaging/vorenta-board) prefix='# ' ;;
    *) continue ;;
    esac
    [ -f "$file" ] || continue
    # The line must be the first one, or the second after the interpreter's #! line.
    first=1
    head -1 "$file" | grep -q '^#!' && first=2
    sed -n "${first}p" "$file" | grep -qxF "${prefix}${line}" && continue
    if [ "${1:-}" = --add ]; then
        if [ "$first" = 2 ]; then
            sed -i "1a ${prefix}${line}" "$file"
        else
            sed -i "1i ${prefix}${line}" "$file"
        fi
    else
        echo "no licence line: $file"
        missing=1
    fi
done < <(git ls-files --cached --others --exclude-standard)
exit "$missing"
