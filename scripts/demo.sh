#!/usr/bin/env bash
# The main job: installs what is missing, builds, and runs the end-to-end demo under
# Wine: a crash travels from the host through the library and the user-interface
# program to the collector, which shows it symbolized on its dashboard; Brennic's
# events and counts travel through the upload module to the same collector.
# build/demo is laid out like installed products: the host programs with
# Quorvel.dll, its configuration and companions; build/demo/brennic a product folder
# with Brennic.dll, its installation and upload modules and the packing program.
# --keep leaves the collector running at the end (it says how to stop it).
set -euo pipefail
if [ "${1:-}" = --keep ]; then export DEMO_KEEP_COLLECTOR=1; fi
. "$(dirname "$0")/setup.sh"
"$root/scripts/demo/run.sh"
