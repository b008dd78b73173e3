#!/usr/bin/env bash
# Set-up, build and run for a Debian 12 machine.
#   scripts/dev.sh run    install what is missing, build, start the standalone program
#   scripts/dev.sh test   install what is missing, build, run the whole test suite
#   scripts/dev.sh build  install what is missing and build
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${LUMIVANE_BUILD_DIR:-$here/build}
jobs=${LUMIVANE_JOBS:-$(nproc)}

packages=(
    build-essential cmake ninja-build pkg-config git
    juce-modules-source
    libfftw3-dev libcurl4-openssl-dev
    libflac-dev libvorbis-dev libogg-dev libpng-dev zlib1g-dev libjpeg-dev libmpg123-dev libsndfile1-dev lame
    libasound2-dev libjack-jackd2-dev jackd2
    libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev
    libxcomposite-dev libxext-dev libgl1-mesa-dev
    libgtest-dev libbenchmark-dev clang-14 libclang-rt-14-dev
    xvfb xauth fonts-lato
)

install_missing() {
    local missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}

configure_and_build() { # dir, extra cmake args..., -- targets...
    local dir=$1; shift
    local args=() targets=()
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do args+=("$1"); shift; done
    [ $# -gt 0 ] && shift
    targets=("$@")
    # A compiler cache, where one is installed, shares objects between build trees.
    command -v ccache >/dev/null && args=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache "${args[@]}")
    cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${args[@]}"
    if [ ${#targets[@]} -gt 0 ]; then
        cmake --build "$dir" -j "$jobs" --target "${targets[@]}"
    else
        cmake --build "$dir" -j "$jobs"
    fi
}

unit_test_targets() { # the test programs the sanitizer builds run
    find "$here/tests" -mindepth 1 -maxdepth 1 -type d ! -name support ! -name host ! -name standalone ! -name realtime \
        -exec sh -c 'ls "$1"/*.cpp >/dev/null 2>&1 && basename "$1"' _ {} \; | sed 's/$/_tests/'
}

run_tests() {
    local status=0 targets corpus
    configure_and_build "$build"
    targets=$(unit_test_targets)

    # Memory errors and undefined behaviour: every unit test again under ASan + UBSan, built with
    # clang so that the same build also gives the libFuzzer targets.
    echo "== unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
    CC=clang-14 CXX=clang++-14 configure_and_build "$build-asan" -DLUMIVANE_SANITIZE=address \
        -DLUMIVANE_BUILD_FUZZERS=ON -DLUMIVANE_BUILD_BENCHMARKS=OFF -- $targets fuzzers
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        ctest --test-dir "$build-asan" -j "$jobs" -L unit --output-on-failure --timeout 900 || status=1

    # Every parser of outside input under libFuzzer, briefly, each from its seed corpus (fuzz/corpus/<target>).
    local seeds name
    for seeds in "$here"/fuzz/corpus/*/; do
        name=$(basename "$seeds")
        echo "== fuzzing $name"
        corpus=$(mktemp -d)
        cp "$seeds"* "$corpus"/
        (cd "$corpus" && ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
            "$build-asan/fuzz/fuzz_$name" -max_total_time="${LUMIVANE_FUZZ_SECONDS:-8}" -timeout=10 -rss_limit_mb=4096 \
            -max_len=65536 -close_fd_mask=1 -print_final_stats=1 -artifact_prefix="$build-asan/fuzz-$name-" "$corpus" 2>&1 \
            | tail -n 12) || status=1
        rm -rf "$corpus"
    done

    # Data races: the suites named *Concurrency under ThreadSanitizer.
    echo "== concurrency tests under ThreadSanitizer"
    configure_and_build "$build-tsan" -DLUMIVANE_SANITIZE=thread -DLUMIVANE_BUILD_BENCHMARKS=OFF -- $targets
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
        ctest --test-dir "$build-tsan" -j "$jobs" -L unit -R 'Concurrency\.' --output-on-failure --timeout 900 --no-tests=ignore || status=1

    # Last, the whole suite on the normal build, so its summary closes the run.
    echo "== tests"
    ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 600 || status=1

    return $status
}

case "${1:-}" in
    run)
        install_missing
        configure_and_build "$build" -- LumivaneStudio_Standalone
        exec "$build/LumivaneStudio_artefacts/RelWithDebInfo/Standalone/Lumivane Studio"
        ;;
    build)
        install_missing
        configure_and_build "$build"
        ;;
    test)
        install_missing
        run_tests
        ;;
    *)
        echo "usage: $0 run|test|build" >&2
        exit 2
        ;;
esac
