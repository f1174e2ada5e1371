#!/usr/bin/env bash
# Starts the program, takes a picture of its window and checks that the picture is
# neither empty nor one flat colour.
set -euo pipefail
program=$1
outdir=$2
mkdir -p "$outdir"
shot="$outdir/placeholder_view.png"
rm -f "$shot"
XDG_DATA_HOME=$(mktemp -d) XDG_CACHE_HOME=$(mktemp -d) \
  "$program" --grab "$shot" --grab-after 1500 --quit-after 3000
test -s "$shot"
read -r mean sd < <(convert "$shot" -format "%[fx:mean] %[fx:standard_deviation]\n" info:)
echo "screenshot $shot mean=$mean sd=$sd"
awk -v m="$mean" -v s="$sd" 'BEGIN { exit !(m > 0.01 && s > 0.01) }'
