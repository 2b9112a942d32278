#!/usr/bin/env bash
# Prints a main-thread guard report for a reader: first each call with its
# file and how often it came, then every call with its stack, the frames in
# PROGRAM (which keeps its symbol table) named by their functions.
# Usage: guard_report.sh REPORT PROGRAM
set -euo pipefail
report=$1
program=$(realpath "$2")

echo "calls (count, call, file):"
grep '^main-thread call: ' "$report" | sed -e 's/^main-thread call: //' -e 's/ (a stack shown before)$//' |
  sort | uniq -c | sort -rn | sed "s/^ *\([0-9]*\) /  \1 x /"

# The program's frames "PROGRAM(+0xOFFSET)[0xADDRESS]": one addr2line run
# names them all.
mapfile -t offsets < <(grep -F "$program(+0x" "$report" | sed 's/.*(+\(0x[0-9a-f]*\)).*/\1/' | sort -u)
declare -A names=()
if (( ${#offsets[@]} )); then
  mapfile -t resolved < <(addr2line -f -C -e "$program" "${offsets[@]}")
  for i in "${!offsets[@]}"; do names[${offsets[$i]}]=${resolved[$((2 * i))]}; done
fi
echo "stacks (innermost frame first):"
while IFS= read -r line; do
  if [[ $line == "main-thread call: "* ]]; then
    echo "  ${line#main-thread call: }"
  elif [[ $line == "$program(+0x"* ]]; then
    offset=${line#"$program(+"}
    offset=${offset%%)*}
    echo "      ${names[$offset]:-$line}"
  else
    echo "      $line"
  fi
done < "$report"
