#!/usr/bin/env bash
# Sums the resident memory (Rss) of one or more /proc/<pid>/smaps copies by kind of mapping and
# prints them side by side: MERIDO, the design floor and the bare window, as scripts/benchmark.sh
# saves them.
#
#   bash scripts/smaps-summary.sh merido.smaps design.smaps bare.smaps
set -euo pipefail
awk '
  function kind(name, base) {
    if (name == "[heap]") return "heap (malloc)"
    if (name == "") return "anonymous memory (large malloc blocks, thread stacks)"
    if (name ~ /^\[stack/) return "other (stack, locale, shared memory)"
    base = name; sub(/.*\//, "", base)
    if (base !~ /\.so/ && name ~ /fontconfig|\/fonts\//) return "font files and font caches"
    if (base ~ /^libQt6(Core|Gui|Widgets|XcbQpa|DBus)\.so/) return "Qt Core, Gui, Widgets, XcbQpa, DBus"
    if (base ~ /^libQt6Network|^libkrb5|^libgssapi|^libk5crypto|^libkeyutils|^libcom_err|^libproxy|^libresolv/)
      return "Qt Network and what it loads (Kerberos, proxy)"
    if (base ~ /^lib(fontconfig|freetype|harfbuzz|expat|png16|brotli|graphite2|bz2)/)
      return "font libraries (fontconfig, FreeType, HarfBuzz)"
    if (base ~ /\.so/) return "other libraries (C, C++, X11, GL, ICU, plugins)"
    if (name ~ /^\//) return "program file, locale and other files"
    return "other (stack, locale, shared memory)"
  }
  FNR == 1 { file++ }
  /^[0-9a-f]+-[0-9a-f]+ / { name = ""; if (NF >= 6) { name = $6; for (i = 7; i <= NF; i++) name = name " " $i } ; k = kind(name); if (!(k in seen)) { seen[k] = 1; order[++n] = k } ; next }
  /^Rss:/ { rss[k, file] += $2; total[file] += $2 }
  END {
    printf "  %-52s %9s %9s %9s\n", "", "MERIDO", "design", "bare"
    for (i = 1; i <= n; i++) {
      printf "  %-52s", order[i]
      for (f = 1; f <= 3; f++) printf " %9d", rss[order[i], f]
      printf "\n"
    }
    printf "  %-52s %9d %9d %9d\n", "total", total[1], total[2], total[3]
  }' "$@"
