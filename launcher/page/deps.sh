#!/usr/bin/env bash
# Installs the page's packages from the committed lock file (npm ci) when node_modules does not
# hold that lock yet; one run at a time. Nothing else is fetched, at build or run time.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cd "$here"
exec 9<package.json
flock 9
if [ -f node_modules/.drovik-lock ] && cmp -s package-lock.json node_modules/.drovik-lock; then exit 0; fi
npm ci --no-audit --no-fund --loglevel=error
cp package-lock.json node_modules/.drovik-lock
