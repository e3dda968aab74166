#!/bin/sh
# Prints the size of a built module split into code, data and resources (bytes of each section
# as loaded): code is .text, resources are .rsrc, data is every other section.
# Usage: module-sizes.sh OBJDUMP MODULE
set -eu
objdump=$1
module=$2
"$objdump" -h "$module" | awk -v name="$(basename "$module")" '
  function hex(s,    i, n) {
    n = 0
    for (i = 1; i <= length(s); i++) n = n * 16 + index("0123456789abcdef", tolower(substr(s, i, 1))) - 1
    return n
  }
  $1 ~ /^[0-9]+$/ && NF >= 7 {
    size = hex($3)
    if ($2 == ".text") code += size
    else if ($2 == ".rsrc") resources += size
    else data += size
  }
  END {
    printf "%s: code %d, data %d, resources %d bytes (code and data %.1f KiB)\n",
           name, code, data, resources, (code + data) / 1024
  }'
