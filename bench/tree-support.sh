# Shared by the benchmarks that end the real app and its local host: sourced, not run.
app="$build/Orvane.app/Contents/MacOS/orvane"
[[ -x $app ]] || { echo "no bundle at $build/Orvane.app: run make build first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export WEBKIT_DISABLE_COMPOSITING_MODE=1 ORVANE_UPDATE_URL=http://127.0.0.1:9/latest.json

now_ms() { echo $(( ${EPOCHREALTIME/./} / 1000 )); }

# True once no live process carries ORVANE_BENCH_TREE=$1 in its environment; every process
# the app starts, and every one those start, inherits it. Zombies show no environment.
tree_gone() { ! grep -qlzxF "ORVANE_BENCH_TREE=$1" /proc/[0-9]*/environ 2>/dev/null; }

# until_true COMMAND...: polls every 5 ms; gives up, failing the benchmark, after 60 s.
until_true() {
  local deadline=$(( $(now_ms) + 60000 ))
  until "$@"; do
    (( $(now_ms) < deadline )) || { echo "gave up waiting for: $*" >&2; exit 1; }
    sleep 0.005
  done
}

onboarding_count() {
  [[ -f $1 ]] || { echo 0; return; }
  grep -c "GET /desktop/onboarding" "$1" || true
}

# onboarded LOG COUNT: the window has asked the host for its interface more than COUNT times.
onboarded() { (( $(onboarding_count "$1") > $2 )); }

# healthy DATA: the host whose host.json is in DATA answers its health check.
healthy() { [[ -f $1/host.json ]] && curl -sf "http://127.0.0.1:$(sed 's/[^0-9]//g' "$1/host.json")/api/health" >/dev/null; }

source bench/lib/figures.sh

# report LABEL VALUES...: the values, their median and 90th percentile.
report() {
  local label=$1; shift
  printf '%s: %s ms (median %s, p90 %s)\n' "$label" "$*" "$(median "$@")" "$(p90 "$@")"
}
