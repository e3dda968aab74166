#!/bin/sh
# Prints the size of a built module split into code, data and resources (bytes of each section
# as loaded): code is .text, resources are .rsrc, data is every other section; then its code and
# data beside their goal: at most 40 KiB for corvane, 20 KiB for tessory and brindel.
# Usage: module-sizes.sh OBJDUMP MODULE
set -eu
objdump=$1
module=$2
name=$(basename "$module")
case $name in
  corvane.gau) goal=40 ;;
  *) goal=20 ;;
esac
"$objdump" -h "$module" | awk -v name="$name" -v goal="$goal" '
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
    kib = (code + data) / 1024
    printf "%s: code %d, data %d, resources %d bytes (code and data %.1f KiB, goal %d KiB: %s)\n",
           name, code, data, resources, kib, goal, (kib <= goal ? "met" : "missed")
  }'
