#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test:
#  1. the whole suite, built with AddressSanitizer and UndefinedBehaviorSanitizer (build-test/);
#  2. the message layer and the worker threads again under ThreadSanitizer (build-tsan/, the
#     tests labelled "threads");
#  3. the libFuzzer targets, built with clang, each run for a short bounded time (build-fuzz/).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)

# The tests start their own stand-in servers on ports the system picks and point the client at
# them; no test uses the compiled-in port, and 18481 keeps it apart from the run command's server
# all the same.
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQF_SANITIZE=ON -DQF_BUILD_TESTS=ON -DQF_STANDIN_PORT=18481
cmake --build build-test -j "$jobs"
(cd build-test && ctest --output-on-failure -j "$jobs")

cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQF_SANITIZE_THREAD=ON -DQF_BUILD_TESTS=ON
cmake --build build-tsan -j "$jobs" --target thread_tests
(cd build-tsan && ctest --output-on-failure -j "$jobs" -L threads)

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQF_BUILD_FUZZ=ON -DQF_BUILD_TESTS=OFF
cmake --build build-fuzz -j "$jobs" --target qf_fuzzers
(cd build-fuzz && ctest --output-on-failure -j "$jobs" -L fuzz)
