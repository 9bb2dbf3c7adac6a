#!/usr/bin/env bash
# Starts the simulated bridge on a pseudo-terminal and the tool with port 1 on
# it. Closing the tool ends the simulator. Extra arguments go to bridge-sim
# (for example --reject or --baud 115200).
#
# With no display at all (neither DISPLAY nor WAYLAND_DISPLAY), the tool runs on
# a virtual X display (Xvfb), and a screenshot of its main window is saved once
# it is up.
set -euo pipefail
build_dir=${1:-build}
shift || true

cleanup_pids=()
cleanup() {
    for pid in "${cleanup_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${cleanup_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT
trap 'exit 130' INT TERM

sim_log=$(mktemp -t bridge-sim.XXXXXX.log)
coproc SIM { exec "$build_dir/sim/bridge-sim" "$@" 2>"$sim_log"; }
cleanup_pids+=("$SIM_PID")
if ! read -r -t 10 device <&"${SIM[0]}" || [ -z "$device" ]; then
    echo "The simulated bridge did not start; its log ($sim_log):" >&2
    cat "$sim_log" >&2
    exit 1
fi
echo "Simulated bridge on $device (port 1); its log: $sim_log"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    "$build_dir/app/lorvik" --com "1=$device"
    exit $?
fi

# No display: bring up a virtual one.
display_number=99
while [ -e "/tmp/.X11-unix/X$display_number" ] || [ -e "/tmp/.X$display_number-lock" ]; do
    display_number=$((display_number + 1))
done
export DISPLAY=":$display_number"
echo "No display found (neither DISPLAY nor WAYLAND_DISPLAY is set)."
echo "Starting the tool on a virtual X display (Xvfb $DISPLAY)."
Xvfb "$DISPLAY" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
cleanup_pids+=("$!")
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
if ! xdpyinfo >/dev/null 2>&1; then
    echo "The virtual display did not start." >&2
    exit 1
fi

"$build_dir/app/lorvik" --com "1=$device" &
tool_pid=$!
cleanup_pids+=("$tool_pid")

# The splash and loading windows take a little over five seconds.
screenshot="$(cd "$build_dir" && pwd)/lorvik-main-window.png"
window_id=""
for _ in $(seq 150); do
    window_id=$(xwininfo -root -tree 2>/dev/null | awk '/Quillon/ { print $1; exit }')
    [ -n "$window_id" ] && break
    kill -0 "$tool_pid" 2>/dev/null || break
    sleep 0.1
done
if [ -n "$window_id" ]; then
    sleep 0.5  # let it paint
    if import -display "$DISPLAY" -window "$window_id" "$screenshot" 2>/dev/null; then
        echo "The main window is up; a screenshot of it: $screenshot"
    else
        echo "The main window is up (no screenshot: ImageMagick's import failed)."
    fi
else
    echo "The main window did not come up." >&2
fi
echo "The tool (pid $tool_pid) and the simulated bridge keep running on $DISPLAY."
echo "Stop both with Ctrl+C here, or: kill $tool_pid"
wait "$tool_pid"
