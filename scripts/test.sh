#!/bin/sh
# Builds with warnings as errors and runs every test: unit, component, integration and GUI.
set -eu
cd "$(dirname "$0")/.."
cmake --preset ci
cmake --build --preset ci
ctest --preset ci
