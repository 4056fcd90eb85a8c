#!/usr/bin/env bash
# The real window under Xvfb on a generated catalogue of RECORDS records
# with one folder of a tenth of them: open, walk into that folder, search,
# mark it, save, close; each step's time, peak memory and wait indication.
#   bench/soak.sh [BUILD_DIR] [RECORDS]
set -euo pipefail
build=${1:-build}
records=${2:-1000000}
build=$(cd "$build" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/quarvin-soak.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$build/cli/kvtool" gen "$work/list.kv" --records "$records" --flat $((records / 10)) --seed 1
xvfb-run -a -s "-screen 0 1280x800x24" "$build/bench/soak_window" "$work/list.kv"
