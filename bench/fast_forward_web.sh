#!/usr/bin/env bash
# fast_forward_web.sh [SITE [GOLDEN_TOOL]]: the page's fast-forward of a
# 300-key game in headless Chromium throttled 4x (bench/fast_forward_web.mjs).
# Needs the web build (build-web/site) and the desktop build's golden tool.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
site=${1:-$here/../build-web/site}
golden=${2:-$here/../build/tools/golden}
[ -f "$site/index.html" ] || { echo "no web build at $site: build it first" >&2; exit 2; }
[ -d "$here/../tests/e2e_web/node_modules/playwright-core" ] ||
    (cd "$here/../tests/e2e_web" && npm ci --no-audit --no-fund --prefer-offline >/dev/null)
record=$(mktemp)
trap 'rm -f "$record"' EXIT
"$golden" long-record > "$record"
node "$here/fast_forward_web.mjs" "$site" "$record"
