#!/usr/bin/env bash
# Runs the viewer on a list file in a real X window under Xvfb, with the
# openbox window manager as on a desktop, and saves a screenshot of the
# screen: app/screenshot.sh BUILD_DIR LIST.kv OUT.png
set -euo pipefail
build=$1 list=$2 out=$3
here=$(dirname "$(realpath "$0")")
bash "$here/../tests/x_session.sh" bash -c '
  "$0/app/quarvin-light" "$1" &
  pid=$!
  sleep 3
  /usr/bin/import -window root "$2"
  kill $pid
' "$build" "$list" "$out"
echo "screenshot: $out"
