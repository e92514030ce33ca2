#!/usr/bin/env bash
# Builds and runs the similarity benchmark (bench/bench_similarity.cpp: scoring a 2000- and a
# 4000-frame interval of the real song beside the plain per-pair loop, bytes per frame pair,
# images on, symmetric, an interval against itself) through the shared runner, which starts and
# stops a throwaway MariaDB server whatever the result.
exec "$(dirname "$0")/bench_with_server.sh" bench_similarity "$@"
