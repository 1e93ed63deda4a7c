#!/usr/bin/env bash
# web_figures.sh [SITE]: the web build's figures in headless Chromium: bytes
# of a first visit (gzipped), time to the title (median of 10 loads) and the
# CPU of all the browser's processes over 10 s at a roll prompt. Needs the
# web build (build-web/site by default) and tests/e2e_web's npm packages.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
site=${1:-$here/../build-web/site}
[ -f "$site/index.html" ] || { echo "no web build at $site: build it first" >&2; exit 2; }
[ -d "$here/../tests/e2e_web/node_modules/playwright-core" ] ||
    (cd "$here/../tests/e2e_web" && npm ci --no-audit --no-fund --prefer-offline >/dev/null)
exec node "$here/web_figures.mjs" "$site"
