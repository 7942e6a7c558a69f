#!/usr/bin/env bash
# scripts/check-includes on small trees built here, one case a row: the file that includes, what
# it includes, whether the check must fail and the text its report must hold. Every tree has a
# platform folder platform/ui (public: ui.h), the system folders reports/base (public: library.h)
# and reports/run (no README), and pdf/ (a README that names no header).
# Usage: check_includes_cases.sh CHECK (the path of scripts/check-includes).
set -uo pipefail
check="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

failures=0
# case NAME STATUS EXPECTED-TEXT FILE INCLUDED-HEADER
case_() {
  local name="$1" want="$2" says="$3" file="$4" header="$5"
  local tree="$work/tree"
  rm -rf "$tree"
  mkdir -p "$tree/platform/ui" "$tree/reports/base" "$tree/reports/run" "$tree/pdf" "$tree/$(dirname "$file")"
  printf '# ui\n\nPublic headers: `ui.h`.\nInternal: `scripted.h`.\n' > "$tree/platform/ui/README.md"
  printf '# base\n\nPublic headers: `library.h`.\n' > "$tree/reports/base/README.md"
  printf '# pdf\n\nWhat it does.\n' > "$tree/pdf/README.md"
  printf '#include "%s"\n' "$header" > "$tree/$file"
  local out status
  out="$("$check" "$tree" 2>&1)"; status=$?
  if [ "$status" != "$want" ] || [[ "$out" != *"$says"* ]]; then
    echo "FAIL: $name: status $status (want $want), output:"; echo "$out"; echo "(want it to hold: $says)"
    failures=$((failures + 1))
  fi
}

ok="every include across folders names a public header"
case_ "a platform folder's own header from outside" 1 "reports/run/a.cpp:1: includes platform/ui/scripted.h" \
  reports/run/a.cpp platform/ui/scripted.h
case_ "the system's code from platform/" 1 "platform/ui/b.cpp:1: includes reports/base/library.h: platform/ never" \
  platform/ui/b.cpp reports/base/library.h
case_ "a system folder's own header from another" 1 "entry/c.cpp:1: includes reports/base/warnings.h, which reports/base/README.md does not name" \
  entry/c.cpp reports/base/warnings.h
case_ "a folder of reports/ without a README" 1 "reports/forms/d.cpp:1: includes reports/run/report_run.h" \
  reports/forms/d.cpp reports/run/report_run.h
case_ "a README that names no header" 1 "reports/base/e.cpp:1: includes pdf/pdf_report.h" \
  reports/base/e.cpp pdf/pdf_report.h

case_ "a public platform header" 0 "$ok" reports/run/f.cpp platform/ui/ui.h
case_ "a public header of a system folder" 0 "$ok" entry/g.cpp reports/base/library.h
case_ "a folder's own header" 0 "$ok" reports/base/h.cpp reports/base/warnings.h
case_ "a platform folder's own tests" 0 "$ok" tests/ui/t.cpp platform/ui/scripted.h
case_ "the tests of the system's code" 0 "$ok" tests/reports/t.cpp reports/base/warnings.h

[ "$failures" = 0 ] && echo "check-includes: every case holds"
exit $((failures > 0))
