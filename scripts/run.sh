#!/usr/bin/env bash
# Installs what is missing, builds the client optimised and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DQF_BUILD_TESTS=OFF
cmake --build build -j "$(nproc)"
echo
echo "Built everything into build/. The client's main window is not part of the build yet;"
echo "until it is, try the diagnostic tool: build/tools/qftool/qftool --help"
