#!/usr/bin/env bash
# Builds and runs the batch benchmark (bench/bench_batch.cpp: 60 one-minute recordings through
# the batch window) against a throwaway MariaDB server, which is stopped whatever the result.
exec "$(dirname "$0")/bench_with_server.sh" bench_batch "$@"
