#!/usr/bin/env bash
# Runs the standalone program under Xvfb on JACK's dummy back end, as a user would, four times:
#   1. a first start: JACK ports, the main window 1150 pixels wide (its picture goes to the
#      snapshot folder) showing the keyboard, the factory content installed, no "failed" on the
#      console or in the log; SIGTERM then ends it with exit 0 and its settings file written;
#   2. started with a preset file: the preset is imported; SIGSEGV then appends a CR LF stack
#      trace to crash.txt in the user root;
#   3. with "--no-keyboard", the window shows no keyboard; SIGINT, as a terminal sends it, ends it
#      with exit 0;
#   4. started with an audio file: the source page opens for slot A in its sample editor, which
#      encodes the file into a user source (the window's picture goes to the snapshot folder);
#   5. started with two damaged WAV files that once hung it and exhausted its memory: it refuses
#      both, stays small and ends on SIGTERM with exit 0, encoding nothing and writing no crash.
set -u
app=$1
probe=$2
snapshots=$3
work=$(mktemp -d)
server="lumivane-smoke-$$"
display=""
pids=()
app_pid=""

cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    echo "--- program output"; cat "$work"/app*.log 2>/dev/null
    echo "--- jackd output"; cat "$work/jack.log" 2>/dev/null
    exit 1
}

# wait_for SECONDS DESCRIPTION COMMAND...: retries the command every 0.2 s.
wait_for() {
    local seconds=$1 what=$2; shift 2
    for _ in $(seq $((seconds * 5))); do
        "$@" >/dev/null 2>&1 && return 0
        [ -n "$app_pid" ] && ! kill -0 "$app_pid" 2>/dev/null && fail "the program exited while waiting for $what"
        sleep 0.2
    done
    fail "$what did not happen within $seconds s"
}

# start_app LOG ARGUMENTS...
start_app() {
    local log=$1; shift
    HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
    LUMIVANE_FACTORY_ROOT="$work/factory" LUMIVANE_USER_ROOT="$work/user" DISPLAY="$display" \
        "$app" "$@" >"$work/$log" 2>&1 &
    app_pid=$!
    pids+=($app_pid)
    wait_for 30 "the JACK ports" sh -c 'jack_lsp | grep -q "^Lumivane Studio:out_2$"'
    wait_for 30 "the main window" env DISPLAY="$display" "$probe" "Lumivane Studio"
}

# stop_app SIGNAL: sends the signal and echoes the exit status.
stop_app() {
    kill -"$1" "$app_pid"
    for _ in $(seq 150); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$app_pid" 2>/dev/null && fail "the program did not end within 15 s of SIG$1"
    wait "$app_pid"
    local status=$?
    app_pid=""
    return $status
}

# write_wav FILE: 220 periods (22000 samples) of a 220.5 Hz square wave, mono 16-bit at 22050 Hz.
write_wav() {
    local period="" i
    for i in $(seq 50); do period+='\x40\x1f'; done
    for i in $(seq 50); do period+='\xc0\xe0'; done
    {
        printf "RIFF$(le $((36 + 44000)) 4)WAVEfmt $(le 16 4)$(le 1 2)$(le 1 2)$(le 22050 4)$(le 44100 4)$(le 2 2)$(le 16 2)data$(le 44000 4)"
        for i in $(seq 220); do printf "$period"; done
    } >"$1"
}

le() { local v=$1 n=$2 out=""; for _ in $(seq "$n"); do out+=$(printf '\\x%02x' $((v & 255))); v=$((v >> 8)); done; printf '%s' "$out"; }

# write_damaged_wavs FOLDER: a 60-byte WAV whose LIST/adtl chunk runs past its end, and a 92-byte
# one whose smpl chunk declares 1 GiB and 2^31-1 loops.
write_damaged_wavs() {
    local format="fmt $(le 16 4)$(le 1 2)$(le 1 2)$(le 44100 4)$(le 88200 4)$(le 2 2)$(le 16 2)"
    printf "RIFF$(le 52 4)WAVE${format}LIST$(le 1000 4)adtldata$(le 4 4)$(le 0 4)" >"$1/adtl past end.wav"
    printf "RIFF$(le 84 4)WAVE${format}data$(le 4 4)$(le 0 4)smpl$(le $((1 << 30)) 4)$(le 0 28)$(le $((0x7fffffff)) 4)$(le 0 4)" \
        >"$1/smpl loops.wav"
}

# Xvfb picks a free display itself and writes its number, so parallel runs never race for one.
exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 1600x1200x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
read -r -t 30 -u "$displayfd" number || fail "Xvfb did not start"
display=":$number"

export JACK_DEFAULT_SERVER=$server JACK_NO_AUDIO_RESERVATION=1
jackd --no-realtime -n "$server" -d dummy -r 48000 -p 256 >"$work/jack.log" 2>&1 &
pids+=($!)
wait_for 10 "jackd" jack_lsp
mkdir -p "$work/home" "$snapshots"

# 1. First start.
start_app app1.log
# The window appears before it takes its size.
wait_for 10 "the main window's size" sh -c 'DISPLAY="$1" "$2" "Lumivane Studio" | grep -q "^1150x"' _ "$display" "$probe"
size=$(DISPLAY="$display" "$probe" "Lumivane Studio")
[ "${size%x*}" = 1150 ] || fail "the main window is $size, not 1150 wide"

wait_for 30 "the factory sources" test -f "$work/factory/sources/Synth/Sine.smset"
wait_for 30 "the factory bank" test -f "$work/factory/presets/Sarvik/Synth/4 WAY VELLOR.lumivane2preset"
wait_for 30 "the User bank" test -d "$work/user/presets/User"
wait_for 30 "the factory loop" test -f "$work/user/loops/tabla.mp3"
sleep 1
# The keyboard's key boxes have cream rims; nothing else in the window is that colour.
rim=ded696
DISPLAY="$display" "$probe" "Lumivane Studio" "$snapshots/standalone-window.png" "$rim" >"$work/probe1" || fail "no picture of the window"
rims=$(tail -n 1 "$work/probe1")
[ "$rims" -gt 2000 ] || fail "the window shows no keyboard ($rims rim pixels)"

# A first run reports no failure: the factory sources it loads before the installation are on
# their way, not missing.
logfile="$work/home/.config/Lumivane Studio/lumivane2Log.txt"
[ -f "$logfile" ] || fail "no log file at $logfile"
if grep -qi failed "$work/app1.log" "$logfile"; then fail "the first run reports a failure: $(grep -hi failed "$work/app1.log" "$logfile")"; fi

settings="$work/home/.config/Lumivane Studio.settings"
stop_app TERM; status=$?
[ "$status" -eq 0 ] || fail "exit status $status after SIGTERM"
[ -f "$settings" ] || fail "no settings file after SIGTERM"
grep -q 'filterState' "$settings" || fail "the settings file holds no state"

# 2. Started with a preset file, then a crash.
mkdir -p "$work/in"
cat >"$work/in/Opened Sound.lumivane2preset" <<'PRESET'
<?xml version="1.0" encoding="UTF-8"?>
<lumivane2_preset version="1.0" name="Opened Sound" category="Leads"><param id="MASTER level" value="-4.00 dB"/></lumivane2_preset>
PRESET
start_app app2.log "$work/in/Opened Sound.lumivane2preset"
wait_for 30 "the import of the opened preset" test -f "$work/user/presets/User/Leads/Opened Sound.lumivane2preset"

stop_app SEGV; status=$?
[ "$status" -ne 0 ] || fail "SIGSEGV left exit status 0"
[ -s "$work/user/crash.txt" ] || fail "no crash.txt in the user root"
grep -q $'\r$' "$work/user/crash.txt" || fail "crash.txt has no CR LF line ends"
if grep -q $'[^\r]$' "$work/user/crash.txt"; then fail "crash.txt has a line without CR"; fi

# 3. Without the keyboard, then SIGINT.
start_app app3.log --no-keyboard
wait_for 10 "the main window's size" sh -c 'DISPLAY="$1" "$2" "Lumivane Studio" | grep -q "^1150x"' _ "$display" "$probe"
sleep 1
DISPLAY="$display" "$probe" "Lumivane Studio" "$snapshots/standalone-window-no-keyboard.png" "$rim" >"$work/probe3" || fail "no picture of the window"
bare=$(tail -n 1 "$work/probe3")
[ "$bare" -lt 200 ] || fail "the window shows a keyboard with --no-keyboard ($bare rim pixels)"
stop_app INT; status=$?
[ "$status" -eq 0 ] || fail "exit status $status after SIGINT"

# 4. An audio file.
write_wav "$work/in/Smoke C3.wav"
start_app app4.log "$work/in/Smoke C3.wav"
wait_for 60 "the source encoded from the opened audio file" test -f "$work/user/sources/Smoke C3.smset"
sleep 1
DISPLAY="$display" "$probe" "Lumivane Studio" "$snapshots/standalone-source-page.png" >/dev/null || fail "no picture of the source page"
stop_app INT; status=$?
[ "$status" -eq 0 ] || fail "exit status $status after SIGINT with the source page open"

# 5. Damaged audio files.
write_damaged_wavs "$work/in"
crash_lines=$(wc -l <"$work/user/crash.txt")
start_app app5.log "$work/in/adtl past end.wav" "$work/in/smpl loops.wav"
sleep 3
rss=$(awk '/^VmRSS/ { print $2 }' "/proc/$app_pid/status")
[ "$rss" -lt 1000000 ] || fail "the program holds $rss KB after the damaged files"
DISPLAY="$display" "$probe" "Lumivane Studio" >/dev/null || fail "no window after the damaged files"
stop_app TERM; status=$?
[ "$status" -eq 0 ] || fail "exit status $status after SIGTERM with the damaged files refused"
[ "$(wc -l <"$work/user/crash.txt")" -eq "$crash_lines" ] || fail "the damaged files wrote a crash report"
ls "$work/user/sources/" | grep -q "past end\|loops" && fail "a source was encoded from a damaged file"

echo "standalone: window $size with the keyboard ($rims rim pixels; $bare with --no-keyboard), factory content installed, SIGTERM and SIGINT end it with exit 0 and its settings saved," \
     "a preset on the command line is imported, an audio file becomes slot A's source, damaged WAVs are refused (${rss} KB), SIGSEGV writes $(wc -l <"$work/user/crash.txt") CR LF lines to crash.txt"
