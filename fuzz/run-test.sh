#!/bin/sh
# The fuzz stage's two kinds of test, each giving the same outcome for the same build:
#   run-test.sh generated LAUNCHER WORK RUNS SEEDS
#       the seeds, then RUNS inputs generated from a fixed seed; WORK is emptied first, so every
#       run starts from the seeds in the source tree alone (new inputs and failures go to WORK);
#   run-test.sh regressions LAUNCHER FOLDER
#       every input of FOLDER once (its README aside).
set -eu
mode=$1 launcher=$2
case $mode in
generated)
  work=$3 runs=$4 seeds=$5
  rm -rf "$work"
  mkdir -p "$work/corpus"
  # The generated inputs follow from the seed and from what the program compares, addresses
  # included: the addresses are kept the same from run to run (no address space randomisation),
  # and -reload=0 never reads the corpus again from disk, where only this run writes.
  same_addresses="setarch -R"
  if ! setarch -R true 2>/dev/null; then
    echo "warning: address space randomisation cannot be turned off here; generated inputs may differ between runs" >&2
    same_addresses=""
  fi
  exec $same_addresses "$launcher" -seed=1 -runs="$runs" -reload=0 -print_final_stats=1 -artifact_prefix="$work/" \
    "$work/corpus" "$seeds"
  ;;
regressions)
  folder=$3
  set --
  for input in "$folder"/*; do
    case ${input##*/} in README*) continue ;; esac
    set -- "$@" "$input"
  done
  if [ $# -eq 0 ]; then
    echo "no regression inputs in $folder"
    exit 0
  fi
  exec "$launcher" "$@"
  ;;
*)
  echo "usage: run-test.sh generated LAUNCHER WORK RUNS SEEDS | regressions LAUNCHER FOLDER" >&2
  exit 2
  ;;
esac
