#!/usr/bin/env bash
# Builds the players ("runners") the editor plays and exports games with,
# into build/editor/runners/linux/ (runner and runner-debug). The editor runs
# this from the checkout when the runner is missing or older than the engine
# and player sources.
set -euo pipefail
cd "$(dirname "$0")/.."
exec scripts/build tovek_runner tovek_runner-debug
