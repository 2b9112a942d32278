# Sourced by the GUI checks. await_file FILE [PATTERN]: waits until FILE
# holds something (a line matching the extended PATTERN, when given): a
# server started beside a check writes its address there once it listens,
# a program its output once it ran. Only a backstop of 120 s ends the wait
# otherwise; the caller then checks what the file holds, so the wait itself
# always succeeds.
await_file() {
  local tenths
  for ((tenths = 0; tenths < 1200; tenths++)); do
    if [[ $# -gt 1 ]]; then grep -qE -- "$2" "$1" 2>/dev/null && return 0
    else [[ -s $1 ]] && return 0
    fi
    sleep 0.1
  done
  return 0
}
