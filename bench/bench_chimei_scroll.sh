#!/bin/sh
# Runs the scrolling processor-time benchmark in a virtual X display.
#   bench/bench_chimei_scroll.sh [build folder] [seconds]
build=${1:-build}
exec xvfb-run -a -s "-screen 0 1024x768x24" "$build/bench/bench_chimei_scroll" "${2:-10}"
