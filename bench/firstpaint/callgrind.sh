#!/usr/bin/env bash
# Counts the instructions each of the two programs runs up to its first frame, under callgrind and
# a private Xvfb, and where the difference lies, library by library: bench/firstpaint/callgrind.sh.
# Steadier than the times on a busy machine. The probe dumps the counts at every update of a shown
# window: the profiles up to the first frame stay in $BUILD_DIR/bench/firstpaint/callgrind.{bare,program}.out.N
# (one for each update, for callgrind_annotate), what ran after the last one until the program
# waited in callgrind.{bare,program}.out.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(( $(nproc) < 6 ? $(nproc) : 6 ))" --target Quorvel firstpaint_bare firstpaint_probe >/dev/null
out=$build/bench/firstpaint
exec 3< <(Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp -noreset 2>/dev/null & echo "pid $!")
read -r _ xvfb <&3
read -r display <&3
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
declare -A total
for name in bare program; do
  if [[ $name == bare ]]; then target=$out/firstpaint_bare; else target=$build/app/Quorvel; fi
  rm -f "$out/callgrind.$name.out" "$out/callgrind.$name.out".*
  DISPLAY=:$display SDL_VIDEODRIVER=x11 FIRSTPAINT_STOP=1 LD_PRELOAD=$(realpath "$out/libfirstpaint_probe.so") \
    valgrind --tool=callgrind --callgrind-out-file="$out/callgrind.$name.out" "$target" >/dev/null 2>&1 || true
  total[$name]=$(cat "$out/callgrind.$name.out".[0-9]* | sed -n 's/^summary: *//p' | awk '{ s += $1 } END { print s }')
  after=$(sed -n 's/^summary: *//p' "$out/callgrind.$name.out")
  printf '%-8s %14s instructions to the first frame, %s more until it waits\n' "$name" "${total[$name]}" "$after"
done
awk -v p="${total[program]}" -v b="${total[bare]}" 'BEGIN { printf "program / bare: %.3fx\n", p / b }'

# Each function's own instructions, summed by the object it is in (the executable itself as one);
# code inlined from a header is shown under that header when callgrind names no object.
by_object() {
  for profile in "$1".[0-9]*; do callgrind_annotate --auto=no --threshold=100 "$profile" 2>/dev/null; done |
    awk -v exe="$2" '/^ *[0-9,]+ +\( *[0-9.]+%\) / && !/PROGRAM TOTALS/ {
      n = $1; gsub(",", "", n); line = $0; sub(/^ *[0-9,]+ +\( *[0-9.]+%\) +/, "", line)
      if (match(line, /\[\/[^]]*\] *$/)) { o = substr(line, RSTART + 1, RLENGTH - 2); sub(/\] *$/, "", o) }
      else { o = line; sub(/:.*/, "", o); o = "inlined from " o }
      if (o == exe) o = "(the executable)"
      sum[o] += n
    } END { for (o in sum) print sum[o] "\t" o }'
}
echo "difference by object (program - bare), over 10000 instructions:"
join -t $'\t' -j 2 -a 1 -a 2 -e 0 -o 0,1.1,2.1 \
  <(by_object "$out/callgrind.bare.out" "$(realpath "$out/firstpaint_bare")" | sort -t $'\t' -k 2) \
  <(by_object "$out/callgrind.program.out" "$(realpath "$build/app/Quorvel")" | sort -t $'\t' -k 2) |
  awk -F '\t' '{ d = $3 - $2; if (d > 10000 || d < -10000) printf "%+12d  %s\n", d, $1 }' | sort -rn
