#!/usr/bin/env bash
# Starts the simulated bridge on a pseudo-terminal and the tool with port 1 on
# it. Closing the tool ends the simulator. Extra arguments go to bridge-sim
# (for example --reject or --baud 115200).
set -euo pipefail
build_dir=${1:-build}
shift || true

sim_log=$(mktemp -t bridge-sim.XXXXXX.log)
coproc SIM { exec "$build_dir/sim/bridge-sim" "$@" 2>"$sim_log"; }
sim_pid=$SIM_PID
trap 'kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true' EXIT

if ! read -r -t 10 device <&"${SIM[0]}" || [ -z "$device" ]; then
    echo "The simulated bridge did not start; its log ($sim_log):" >&2
    cat "$sim_log" >&2
    exit 1
fi
echo "Simulated bridge on $device (port 1); its log: $sim_log"

"$build_dir/app/lorvik" --com "1=$device"
