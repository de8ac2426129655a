# Shared by the bench scripts: order statistics and the one line format every figure is
# printed in, which bench/run-all gathers into its closing table.

# Prints the median of integers (the lower middle one for an even count).
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Prints the 90th percentile of integers (nearest rank).
p90() {
  printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { r = int(NR * 0.9 + 0.999999); if (r < 1) r = 1; print v[r] }'
}

# figure NAME OURS REFERENCE_NAME REFERENCE TARGET
# Prints one tab-separated figure line: what was measured, our value, what it is held
# against and that value, their ratio, and the target (free text, may be empty).
figure() {
  local ratio
  ratio=$(awk -v a="$2" -v b="$4" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')
  printf 'figure\t%s\t%s\t%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "$4" "$ratio" "$5"
}
