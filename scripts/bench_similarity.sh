#!/usr/bin/env bash
# Builds and runs the similarity benchmark (bench/bench_similarity.cpp: intervals of 500 to 4000
# frames of the real song segmented into its syllables, beside the plain loop of the squared
# feature differences, the growth exponent, bytes per frame pair, images on, and two renditions
# scored as whole sounds) through the shared runner, which starts and stops a throwaway MariaDB
# server whatever the result.
exec "$(dirname "$0")/bench_with_server.sh" bench_similarity "$@"
