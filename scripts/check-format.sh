#!/usr/bin/env bash
# Checks that the C++ sources and headers follow .clang-format, and names every file that does not.
# With --fix it reformats them in place instead (the build's `format` target runs that).
#
# The files are the tracked *.cpp, *.cc, *.h and *.hpp files under src/ tools/ tests/ bench/ fuzz/
# (every such file under those folders when the tree is no git checkout). clang-format 14, as
# Debian 12 has it, is the reference: another version may wrap a few lines differently.
set -euo pipefail
cd "$(dirname "$0")/.."

fix=false
case "${1:-}" in
--fix) fix=true ;;
"") ;;
*)
  echo "usage: $0 [--fix]" >&2
  exit 2
  ;;
esac

format=$(command -v clang-format-14 || command -v clang-format || true)
if [[ -z $format ]]; then
  echo "check-format: clang-format is missing (Debian: apt-get install clang-format)" >&2
  exit 2
fi

folders=(src tools tests bench fuzz)
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  list() { git ls-files -z -- "${folders[@]/%//*.cpp}" "${folders[@]/%//*.cc}" "${folders[@]/%//*.h}" "${folders[@]/%//*.hpp}"; }
else
  list() { find "${folders[@]}" -type f \( -name '*.cpp' -o -name '*.cc' -o -name '*.h' -o -name '*.hpp' \) -print0; }
fi

if $fix; then
  list | xargs -0 -r -n 16 -P "$(nproc)" "$format" -i
  exit 0
fi

# The files that clang-format would change, one a line.
drifted=$(list | xargs -0 -r -P "$(nproc)" -I{} sh -c '"$0" --dry-run --Werror "$1" >/dev/null 2>&1 || echo "$1"' "$format" {} |
  sort)
if [[ -n $drifted ]]; then
  echo "These files do not follow .clang-format (bash scripts/check-format.sh --fix, or the build's"
  echo "format target, reformats them):"
  sed 's/^/  /' <<<"$drifted"
  exit 1
fi
echo "check-format: $(list | tr -cd '\0' | wc -c) files follow .clang-format"
