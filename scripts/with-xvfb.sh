#!/usr/bin/env bash
# Runs a command on a virtual X display of its own, with Qt on the xcb platform:
#   scripts/with-xvfb.sh <command> [arguments...]
# The X server picks a free display number itself (-displayfd), so several of
# these can run side by side (ctest -j). The server goes when the command ends.
set -euo pipefail
if ! command -v Xvfb >/dev/null; then
    echo "with-xvfb: Xvfb is not installed (Debian package xvfb; make deps installs it)" >&2
    exit 1
fi
# XVFB_SCREEN: the screen's size and depth (large enough for every window at 2x).
screen=${XVFB_SCREEN:-3200x2400x24}
display_file=$(mktemp -t with-xvfb.XXXXXX)
runtime_dir=$(mktemp -d -t with-xvfb-runtime.XXXXXX)  # Qt wants one, private to the user
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; rm -rf "$display_file" "$runtime_dir"' EXIT
for _ in $(seq 100); do
    [ -s "$display_file" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.05
done
if [ ! -s "$display_file" ]; then
    echo "with-xvfb: the virtual X display did not start" >&2
    exit 1
fi
export DISPLAY=":$(head -n 1 "$display_file")"
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR=$runtime_dir
unset WAYLAND_DISPLAY
"$@"
