#!/usr/bin/env bash
# Runs a command on an X server of its own (drive-common.sh's start_display), and ends that
# server once the command has ended; exits with the command's status.
#   with-display.sh WIDTHxHEIGHT COMMAND [ARGS...]
source "$(dirname "$0")/drive-common.sh"
size=$1
shift
trap end_display EXIT
start_display "$size"
"$@"
