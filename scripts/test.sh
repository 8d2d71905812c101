#!/usr/bin/env bash
# Installs what is missing, checks the sources' format (scripts/check-format.sh, so that a
# wrongly formatted file fails in seconds), then builds and runs every test:
#  1. the whole suite, built with AddressSanitizer and UndefinedBehaviorSanitizer (build-test/);
#  2. the message layer and the worker threads again under ThreadSanitizer (build-tsan/, the
#     tests labelled "threads");
#  3. the libFuzzer targets, built with clang, each run on its seeds and a fixed number of inputs
#     generated from a fixed seed, so that a commit always gives the same outcome (build-fuzz/);
#  4. the Debian package (label "package"): built from the optimised build/ by
#     scripts/package.sh, checked, installed, used by an ordinary user and purged. It changes
#     the system, so it runs only as root (as in CI) and says that it is skipped otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/check-format.sh
jobs=$(nproc)

# The tests start their own stand-in servers on ports the system picks and point the client at
# them; no test of build-test/ uses the compiled-in port, and the test preset's 18481 keeps it apart
# from the run command's server all the same. (The package test's installed client has only its
# compiled-in port, the run command's 18480: it says so when something holds that port.) The
# folders, targets and test selections are the presets of CMakePresets.json.
cmake --preset test
cmake --build --preset test -j "$jobs"
ctest --preset test -j "$jobs"

cmake --preset tsan
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan -j "$jobs"

cmake --preset fuzz
cmake --build --preset fuzz -j "$jobs"
ctest --preset fuzz -j "$jobs"

# Last, as it builds the optimised build/ first (scripts/package.sh).
ctest --preset package
