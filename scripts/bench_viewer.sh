#!/usr/bin/env bash
# Builds and runs the Viewer benchmark (bench/bench_viewer.cpp: a step "forward" near the start
# and near the end of a long recording, beside the plain read of the same samples) against a
# throwaway MariaDB server, which is stopped whatever the result. VIRELLE_BENCH_VIEWER_MINUTES
# sets the recording's length (20), VIRELLE_BENCH_VIEWER_FILE names a wave file to use instead.
exec "$(dirname "$0")/bench_with_server.sh" bench_viewer "$@"
