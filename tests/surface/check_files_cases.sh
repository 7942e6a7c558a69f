#!/usr/bin/env bash
# scripts/check-files on small trees built here, one case a row: the file it holds, the allow
# list, whether the check must fail and the text its report must hold.
# Usage: check_files_cases.sh CHECK (the path of scripts/check-files).
set -uo pipefail
check="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

failures=0
# case NAME STATUS EXPECTED-TEXT FILE CONTENT [ALLOW]
case_() {
  local name="$1" want="$2" says="$3" file="$4" content="$5" allow="${6:-}"
  local tree="$work/tree"
  rm -rf "$tree"
  mkdir -p "$tree/scripts" "$tree/$(dirname "$file")"
  printf '%s\n' "$content" > "$tree/$file"
  printf '# the allow list\n%s\n' "$allow" > "$tree/scripts/check-files.allow"
  local out status
  out="$("$check" "$tree" 2>&1)"; status=$?
  if [ "$status" != "$want" ] || [[ "$out" != *"$says"* ]]; then
    echo "FAIL: $name: status $status (want $want), output:"; echo "$out"; echo "(want it to hold: $says)"
    failures=$((failures + 1))
  fi
}

ok="touches files only through kel::os::Env"
case_ "fopen in library code" 1 "reports/a.cpp:2: touches a file directly" reports/a.cpp \
  $'#include <cstdio>\nFILE* f = fopen("x", "w");'
case_ "std::fopen" 1 "pdf/b.cpp:1:" pdf/b.cpp 'auto* f = std::fopen(name.c_str(), "rb");'
case_ "an output stream" 1 "entry/c.cpp:1:" entry/c.cpp 'std::ofstream out(path);'
case_ "POSIX open with flags" 1 "platform/x/d.cpp:1:" platform/x/d.cpp 'int fd = ::open(p.c_str(), O_RDONLY);'
case_ "bare rename of C strings" 1 "platform/x/e.cpp:1:" platform/x/e.cpp 'if (rename(a.c_str(), b.c_str()) != 0) return;'
case_ "C remove" 1 "reports/f.cpp:1:" reports/f.cpp 'std::remove(path.c_str());'
case_ "unlink" 1 "reports/g.cpp:1:" reports/g.cpp '    ::unlink(tmp);'
case_ "filesystem remove" 1 "reports/h.cpp:1:" reports/h.cpp 'fs::remove(path, ec);'
case_ "a folder listed" 1 "reports/i.cpp:1:" reports/i.cpp \
  'for (const auto& e : std::filesystem::directory_iterator(dir)) use(e);'
case_ "mkstemp" 1 "platform/x/j.cpp:1:" platform/x/j.cpp 'const int fd = mkstemp(name);'
case_ "an allowed file without a reason" 1 "gives no reason" reports/k.cpp 'FILE* f = fopen("x", "w");' 'reports/k.cpp:'

case_ "the same call in tests/" 0 "$ok" tests/a/t.cpp 'FILE* f = fopen("x", "w");'
case_ "the same call in host/" 0 "$ok" host/h.cpp 'std::ifstream in(path);'
case_ "an allowed file with its reason" 0 "$ok" reports/k.cpp 'FILE* f = fopen("x", "w");' 'reports/k.cpp: a library opens it'
case_ "member functions of the same names" 0 "$ok" reports/m.cpp \
  $'(void)os::env().rename(from, to);\nreport.open(module);\nqueue.remove(3);\nint File::open() { return 0; }'
case_ "the algorithm std::remove" 0 "$ok" reports/n.cpp 'v.erase(std::remove(v.begin(), v.end(), x), v.end());'
case_ "comments, texts and includes" 0 "$ok" reports/o.cpp \
  $'#include <fstream>\n// fopen(name) is not used here\nthrow Error("cannot fopen( it");'
case_ "paths resolved, not files" 0 "$ok" reports/p.cpp 'auto p = std::filesystem::weakly_canonical(name, ec);'

[ "$failures" = 0 ] && echo "check-files: every case holds"
exit $((failures > 0))
