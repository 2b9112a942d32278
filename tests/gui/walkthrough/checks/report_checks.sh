# The report and feedback commands against the loopback support endpoint,
# which checks the signature with the program's default key.
# report_checks.sh WALKTHROUGH ENDPOINT KEY_ID SIGNING_KEY CHECK
# CHECK: sent (the ticket goes out signed: "Report sent"), saved (a refused
# ticket is saved as a file with the server's error) or feedback (anonymous
# feedback goes out signed).
WALKTHROUGH=$1
ENDPOINT=$2
KEY_ID=$3
SIGNING_KEY=$4
CHECK=$5
source "$(dirname "$0")/common.sh"

# serve [OPTION]...: starts the endpoint and points the program's cloud site at it.
serve() {
  "$ENDPOINT" "$KEY_ID" "$SIGNING_KEY" "$@" > "$work/endpoint.txt" &
  for _ in $(seq 100); do [[ -s "$work/endpoint.txt" ]] && break; sleep 0.1; done
  local origin
  origin=$(head -n 1 "$work/endpoint.txt")
  [[ "$origin" == http://127.0.0.1:* ]] || fail "the endpoint did not start"
  setting services/cloudSite "$origin"
}

# expect_request LINE: the endpoint printed that request line.
expect_request() {
  grep -qxF -- "$1" "$work/endpoint.txt" || { cat "$work/endpoint.txt" "$work/err.txt" >&2; fail "no request \"$1\""; }
}

case "$CHECK" in
  sent)
    serve
    walk report --title "Crash at start" --message "It crashed." --email me@example.org || fail "report failed"
    expect_text "Report sent"
    expect_request "ticket signature=ok token=bad"
    ;;
  saved)
    serve --fail-ticket "Mailbox <full>"
    walk report --title "Crash" --message "It crashed." --email me@example.org --save "$work/report.log" \
      || fail "report failed"
    # The server's text arrives escaped inside the italics, markup kept as held.
    expect_text "There was an error while submitting a report: <i>Mailbox &lt;full&gt;</i>.<br><br>"
    expect_line "message: File saved: Thank you for your report!"
    head -n 1 "$work/report.log" | grep -qxF "Title: Crash" || fail "the saved report starts otherwise"
    tail -n 3 "$work/report.log" | grep -qxF "Report couldn't be submitted, because of the error: Mailbox <full>" \
      || fail "the saved report lacks the error"
    ! grep -q $'\r' "$work/report.log" || fail "the saved report has CR line ends"
    ;;
  feedback)
    serve
    walk feedback --message "Nice tool" --name Ann --email ann@example.org || fail "feedback failed"
    expect_text "Thank you for your feedback."
    expect_request "feedback signature=ok token=bad"
    ;;
  *) fail "unknown check $CHECK" ;;
esac
echo "report check $CHECK passed"
