#!/usr/bin/env bash
# Builds and runs the similarity-batch benchmark (bench/bench_simbatch.cpp: 100 "Table1 x
# Table2" comparisons of syllables of the real song through the exploration window, beside the
# same scorings called directly) against a throwaway MariaDB server, which is stopped whatever
# the result.
exec "$(dirname "$0")/bench_with_server.sh" bench_simbatch "$@"
