#!/bin/sh
# The files built for one instruction set (AVX2, SSE2, NEON) may define no
# out-of-line code that other files share: the linker keeps one copy of a
# shared inline function, and if it is the copy built for AVX2 or NEON every
# caller runs it, also on a processor that lacks those instructions.
# Arguments: the NM tool, then the library's object files.
nm_tool="$1"; shift
status=0
for object in "$@"; do
  case "$object" in
    *Avx2.cpp.o|*Sse2.cpp.o|*Neon.cpp.o) ;;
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
