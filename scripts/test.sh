#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test:
#  1. the whole suite, built with AddressSanitizer and UndefinedBehaviorSanitizer (build-test/);
#  2. the message layer and the worker threads again under ThreadSanitizer (build-tsan/, the
#     tests labelled "threads");
#  3. the libFuzzer targets, built with clang, each run on its seeds and a fixed number of inputs
#     generated from a fixed seed, so that a commit always gives the same outcome (build-fuzz/).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)

# The tests start their own stand-in servers on ports the system picks and point the client at
# them; no test uses the compiled-in port, and the test preset's 18481 keeps it apart from the
# run command's server all the same. The folders and options are the presets of CMakePresets.json.
cmake --preset test
cmake --build build-test -j "$jobs"
(cd build-test && ctest --output-on-failure -j "$jobs")

cmake --preset tsan
cmake --build build-tsan -j "$jobs" --target thread_tests
(cd build-tsan && ctest --output-on-failure -j "$jobs" -L threads)

cmake --preset fuzz
cmake --build build-fuzz -j "$jobs" --target qf_fuzzers
(cd build-fuzz && ctest --output-on-failure -j "$jobs" -L fuzz)
