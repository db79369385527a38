#!/bin/sh
# Prints the scripted game that vortexroll_script plays for the frame
# tests (the same as makeScript in web/test/page_test.mjs, line for
# line): 900 passes about 60 a second, the drop-in, "Go!", rolling about
# level 0 with every arrow and diagonal from a fixed pseudo-random sequence,
# a fall or two, Return now and then, and Escape at the end.
# awk's numbers are doubles like JavaScript's, so the sequence is the same.
awk 'BEGIN {
  ms = 0; seed = 12345
  for (n = 0; n < 900; n++) {
    events = ""
    if (n > 120 && rnd() < 0.08) {
      k = substr("UDLR", int(rnd() * 4) + 1, 1)
      events = events " " (held[k] ? "-" : "+") k
      held[k] = !held[k]
    }
    if (n % 97 == 50) events = events " +N -N"
    if (n == 899) events = events " +X -X"
    printf "%d%s\n", ms, events
    ms += (n % 3 == 0) ? 17 : 16
  }
}
function rnd() {
  seed = (seed * 1103515245 + 12345) % 2147483648
  return seed / 2147483648
}'
