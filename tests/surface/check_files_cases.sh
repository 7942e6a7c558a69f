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
case_ "an allowed file without a reason" 1 "gives no reason" reports/k.cpp \
  'FILE* f = fopen("x", "w");  // outside Env: a library opens it' 'reports/k.cpp:'
case_ "a new call in an allowed file" 1 "reports/k.cpp:2: touches a file directly" reports/k.cpp \
  $'FILE* f = fopen("x", "w");  // outside Env: a library opens it\nstd::rename(a, b);' 'reports/k.cpp: a library opens it'
case_ "a marked call in a file the list does not name" 1 "reports/k.cpp:1: a direct file call marked" reports/k.cpp \
  'FILE* f = fopen("x", "w");  // outside Env: a library opens it'
case_ "a marker without a reason" 1 "reports/k.cpp:1: the \"outside Env\" marker gives no reason" reports/k.cpp \
  'FILE* f = fopen("x", "w");  // outside Env:' 'reports/k.cpp: a library opens it'
case_ "a marker on a line without a call" 1 "reports/k.cpp:1: an \"outside Env\" marker without" reports/k.cpp \
  $'// outside Env: a library opens it\nint n = 0;' 'reports/k.cpp: a library opens it'
case_ "filesystem exists" 1 "reports/q.cpp:1:" reports/q.cpp 'if (std::filesystem::exists(path, ec)) return;'
case_ "filesystem file_size and is_directory" 1 "reports/r.cpp:2:" reports/r.cpp \
  $'int n = 0;\nif (fs::file_size(p, ec) > 0 && fs::is_directory(d)) return;'
case_ "POSIX stat" 1 "platform/x/s.cpp:1:" platform/x/s.cpp 'if (::stat(path.c_str(), &st) != 0) return;'
case_ "POSIX access with a mode" 1 "platform/x/u.cpp:1:" platform/x/u.cpp 'if (access(path.c_str(), R_OK) == 0) use();'
case_ "chmod" 1 "platform/x/v.cpp:1:" platform/x/v.cpp 'chmod(tmp.c_str(), 0600);'

case_ "the same call in tests/" 0 "$ok" tests/a/t.cpp 'FILE* f = fopen("x", "w");'
case_ "the same call in host/" 0 "$ok" host/h.cpp 'std::ifstream in(path);'
case_ "an allowed file, each call marked with its reason" 0 "$ok" reports/k.cpp \
  $'FILE* f = fopen("x", "w");  // outside Env: a library opens it\n// outside Env: the same library renames it\nstd::rename(a, b);' \
  'reports/k.cpp: a library opens it'
case_ "member functions of the same names" 0 "$ok" reports/m.cpp \
  $'(void)os::env().rename(from, to);\nreport.open(module);\nqueue.remove(3);\nint File::open() { return 0; }\nif (os::env().exists(p) && info.exists) return;\ndict::FileManager access(d);\nstruct stat st {};'
case_ "the algorithm std::remove" 0 "$ok" reports/n.cpp 'v.erase(std::remove(v.begin(), v.end(), x), v.end());'
case_ "comments, texts and includes" 0 "$ok" reports/o.cpp \
  $'#include <fstream>\n// fopen(name) is not used here\nthrow Error("cannot fopen( it");'
case_ "paths resolved, not files" 0 "$ok" reports/p.cpp 'auto p = std::filesystem::weakly_canonical(name, ec);'

[ "$failures" = 0 ] && echo "check-files: every case holds"
exit $((failures > 0))
