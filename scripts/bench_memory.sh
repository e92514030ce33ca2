#!/usr/bin/env bash
# Builds and runs the memory benchmark (bench/bench_memory.cpp: one recording of 10, 30 and 60
# minutes through the batch window, the most memory held per hour of sound) against a throwaway
# MariaDB server, which is stopped whatever the result.
exec "$(dirname "$0")/bench_with_server.sh" bench_memory "$@"
