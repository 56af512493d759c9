#!/usr/bin/env bash
# Formats every tracked C++ file with clang-format and the tree's .clang-format.
# Usage: tools/format.sh [--check]   (--check: changes nothing, fails on a file it would change)
set -euo pipefail
cd "$(dirname "$0")/.."

mode=(-i)
if [[ "${1:-}" == "--check" ]]; then
  mode=(--dry-run --Werror)
fi
git ls-files -z -- '*.cpp' '*.h' | xargs -0 clang-format --style=file "${mode[@]}"
