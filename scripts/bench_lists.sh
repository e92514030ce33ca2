#!/usr/bin/env bash
# Builds and runs the report-list benchmark (bench/bench_lists.cpp: a 60000 x 13 feature-vector
# list filled, saved as its XML file and loaded, beside the same cells as tab-separated text).
# It needs no database; it runs under the same wrapper as the other benchmarks.
exec "$(dirname "$0")/bench_with_server.sh" bench_lists "$@"
