#!/usr/bin/env bash
# Builds and runs the feature-map benchmark (bench/bench_maps.cpp: frames per second of the 2-D
# and 3-D movies of a 100 000-row syllable table) against a throwaway MariaDB server, which is
# stopped whatever the result.
exec "$(dirname "$0")/bench_with_server.sh" bench_maps "$@"
