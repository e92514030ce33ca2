#!/usr/bin/env bash
# Builds and runs the exploration benchmark (bench/bench_explore.cpp: a one-minute recording
# opened and segmented again in the exploration window) against a throwaway MariaDB server,
# which is stopped whatever the result.
exec "$(dirname "$0")/bench_with_server.sh" bench_explore "$@"
