#!/usr/bin/env bash
# Starts the standalone program under Xvfb on JACK's dummy back end, waits for its JACK ports,
# checks that the first run installed the factory content, then asks it to quit (SIGINT, as a
# terminal would) and expects a clean exit.
set -u
app=$1
work=$(mktemp -d)
server="lumivane-smoke-$$"
display=""
pids=()

cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    echo "--- program output"; cat "$work/app.log" 2>/dev/null
    echo "--- jackd output"; cat "$work/jack.log" 2>/dev/null
    exit 1
}

for n in $(seq 90 140); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || fail "no free X display"

Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)

export JACK_DEFAULT_SERVER=$server JACK_NO_AUDIO_RESERVATION=1
jackd --no-realtime -n "$server" -d dummy -r 48000 -p 256 >"$work/jack.log" 2>&1 &
pids+=($!)

for _ in $(seq 50); do jack_lsp >/dev/null 2>&1 && break; sleep 0.2; done
jack_lsp >/dev/null 2>&1 || fail "jackd did not start"

mkdir -p "$work/home"
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
LUMIVANE_FACTORY_ROOT="$work/factory" LUMIVANE_USER_ROOT="$work/user" DISPLAY="$display" \
    "$app" >"$work/app.log" 2>&1 &
app_pid=$!
pids+=($app_pid)

ports=""
for _ in $(seq 100); do
    ports=$(jack_lsp 2>/dev/null | grep '^Lumivane Studio:' || true)
    [ -n "$ports" ] && break
    kill -0 "$app_pid" 2>/dev/null || fail "the program exited before registering its ports"
    sleep 0.2
done
echo "$ports" | grep -q '^Lumivane Studio:out_1$' || fail "no output ports registered: $ports"
echo "$ports" | grep -q '^Lumivane Studio:out_2$' || fail "no second output port: $ports"

# The first run installs the factory content shipped beside the program; the loop is copied last.
for _ in $(seq 300); do [ -f "$work/user/loops/tabla.mp3" ] && break; sleep 0.2; done
[ -f "$work/user/loops/tabla.mp3" ] || fail "the factory loop was not copied"
[ -f "$work/factory/sources/Synth/Sine.smset" ] || fail "the factory sources were not installed"
[ -f "$work/factory/presets/Sarvik/Synth/4 WAY VELLOR.lumivane2preset" ] || fail "the factory presets were not installed"
[ -d "$work/user/presets/User" ] || fail "the User bank was not created"

kill -INT "$app_pid"
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "the program did not quit within 10 s"
wait "$app_pid"
status=$?
[ "$status" -eq 0 ] || fail "exit status $status"

echo "standalone started, registered $(echo "$ports" | wc -l) JACK ports, installed its factory content and quit cleanly"
