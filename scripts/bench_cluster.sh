#!/usr/bin/env bash
# Builds and runs the clustering benchmark (bench/bench_cluster.cpp: Analyze of 19 000 syllables
# made of a batch of the real recordings) against a throwaway MariaDB server, which is stopped
# whatever the result.
exec "$(dirname "$0")/bench_with_server.sh" bench_cluster "$@"
