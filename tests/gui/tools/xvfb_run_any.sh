#!/usr/bin/env bash
# xvfb-run -a for the GUI checks: the search for a free display starts at a
# random number. Runs started at the same moment from the same number could
# both pick one display, and the later one's program then met the other's
# server ("Authorization required"). Takes xvfb-run's arguments but -a.
exec xvfb-run -a -n $((RANDOM % 20000 + 100)) "$@"
