#!/usr/bin/env bash
# Chromium refuses to start as root without --no-sandbox; `make run` uses this wrapper
# only when it runs as root, so the host's own browser arguments stay as they are.
exec chromium --no-sandbox "$@"
