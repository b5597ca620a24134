#!/bin/sh
# The files built with more instructions than the rest of the library (the
# AVX2 forms; SSE2 is the x86-64 baseline, and the ARM builds compile every
# file for NEON) may define no out-of-line code that other files share: the
# linker keeps one copy of a shared inline function, and if it is the AVX2
# copy every caller runs it, also on a processor without AVX2.
# Arguments: the NM tool, then the library's object files.
nm_tool="$1"; shift
status=0
for object in "$@"; do
  case "$object" in
    *Avx2.cpp.o) ;;
    *) continue ;;
  esac
  shared=$("$nm_tool" -C "$object" | awk '$1 ~ /^[0-9a-f]+$/ && $2 == "W" { $1 = ""; $2 = ""; print }')
  if [ -n "$shared" ]; then
    echo "$(basename "$object") defines shared code:"
    echo "$shared"
    status=1
  fi
done
exit $status
