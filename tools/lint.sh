#!/usr/bin/env bash
# Static analysis: clang-tidy with the checks of .clang-tidy over the program's own sources
# (app/, replace/, ui/, framework/) and the tests. Prints the checks it ran, then every finding
# as file:line: check: message, and exits 1 if there is any.
#   bash tools/lint.sh              every source file of the build
#   bash tools/lint.sh FILE...      only these .cpp files (headers are checked through them)
# $BUILD_DIR (default build/) gives compile_commands.json; lint configures it first. $JOBS
# sets how many files are checked at once (default: the number of CPUs). A file found clean is
# not checked again while its preprocessed text (comments included), the checks and clang-tidy
# stay the same: the record is in $BUILD_DIR/lint/clean/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
export BUILD_DIR="${BUILD_DIR:-$root/build}"
tidy="${CLANG_TIDY:-clang-tidy-16}"
jobs="${JOBS:-$(nproc)}"
own='app|replace|ui|framework|tests'
start=$SECONDS

command -v "$tidy" >/dev/null || bash "$root/tools/deps.sh"
# Configured every time, so that a source file just added to a CMakeLists.txt is checked too.
bash "$root/tools/build.sh" --configure

# clang-tidy reads the build's commands as clang would: the MinGW-w64 target, the C++ headers
# of the posix MinGW-w64 GCC (clang does not find them by itself) and no GCC-only flags.
gcc_dir="$(ls -d /usr/lib/gcc/x86_64-w64-mingw32/*-posix | sort -V | tail -1)"
lint_dir="$BUILD_DIR/lint"
rm -rf "$lint_dir/logs" "$lint_dir/pp"
mkdir -p "$lint_dir/logs" "$lint_dir/pp" "$lint_dir/clean"
files_list="$lint_dir/files.txt"
python3 - "$BUILD_DIR/compile_commands.json" "$lint_dir" "$root" "$own" "$gcc_dir" "$@" <<'EOF'
import json, os, re, shlex, sys
source, lint_dir, root, own, gcc_dir, *wanted = sys.argv[1:]
wanted = {os.path.realpath(f) for f in wanted}
gcc_only = re.compile(r'^(-flto.*|-f(no-)?fat-lto-objects|-fuse-linker-plugin|-Wlogical-op|-Wduplicated-.*'
                      r'|-Wuseless-cast|-fanalyzer|-Werror)$')
mine = re.compile('^' + re.escape(root) + '/(' + own + ')/.*\\.(cpp|c)$')
entries, files = [], []
for e in json.load(open(source)):
    path = os.path.realpath(os.path.join(e['directory'], e['file']))
    if not mine.match(path) or (wanted and path not in wanted) or path in files:
        continue
    args = e.get('arguments') or shlex.split(e['command'])
    cxx = not path.endswith('.c')
    head = ['clang++-16' if cxx else 'clang-16', '--target=x86_64-w64-mingw32']
    if cxx:
        head += ['-nostdinc++'] + [f for d in ('', '/x86_64-w64-mingw32', '/backward')
                                   for f in ('-isystem', gcc_dir + '/include/c++' + d)]
    # Each file as written: without the build's precompiled headers (CMake's -include cmake_pch.hxx).
    rest, skip = [], False
    for a, b in zip(args[1:], args[2:] + ['']):
        if skip: skip = False; continue
        if a == '-include' and b.endswith('/cmake_pch.hxx'): skip = True; continue
        if a != '-Winvalid-pch' and not gcc_only.match(a): rest.append(a)
    args = head + rest + ['-Wno-unknown-warning-option']
    entries.append({'directory': e['directory'], 'file': path, 'arguments': args})
    files.append(path)
    # The text clang-tidy sees, for the record of clean files.
    pp, skip = [], False
    for a in args:
        if skip: skip = False; continue
        if a == '-o': skip = True; continue
        if a not in ('-c', path): pp.append(a)
    with open(os.path.join(lint_dir, 'pp', path.replace('/', '_') + '.sh'), 'w') as f:
        f.write('cd %s && exec %s -E -C %s\n' % (shlex.quote(e['directory']), shlex.join(pp), shlex.quote(path)))
missing = wanted - set(files)
if missing:
    sys.exit('not in the build (or not our source): ' + ' '.join(sorted(missing)))
json.dump(entries, open(os.path.join(lint_dir, 'compile_commands.json'), 'w'), indent=1)
# The largest first, so that the last one checked is short and no CPU waits for it.
files.sort(key=lambda f: (-os.path.getsize(f), f))
open(os.path.join(lint_dir, 'files.txt'), 'w').write(''.join(f + '\n' for f in files))
EOF

checks="$(cd "$root" && "$tidy" --list-checks | sed -n 's/^ \{4\}//p')"
echo "$("$tidy" --version | sed -n 's/.*LLVM version /clang-tidy /p'), $(wc -l <<<"$checks") checks of .clang-tidy:"
tr '\n' ' ' <<<"$checks" | fold -s -w 110 | sed 's/^/  /'
echo
echo "Checking $(wc -l <"$files_list") files with $jobs jobs..."

# What a clean record depends on besides the file's own text.
setup="$({ "$tidy" --version; cat "$root/.clang-tidy"; echo "$root $checks"; } | sha256sum | cut -c1-64)"
export tidy lint_dir root own setup
xargs -a "$files_list" -P "$jobs" -I{} bash -c '
  name="$(tr / _ <<<"$1")"
  log="$lint_dir/logs/$name.log"
  key="$({ echo "$setup"; bash "$lint_dir/pp/$name.sh" 2>/dev/null || echo "not preprocessed $RANDOM"; } |
    sha256sum | cut -c1-64)"
  [ -e "$lint_dir/clean/$key" ] && exit 0
  if "$tidy" -p "$lint_dir" --quiet --header-filter="^$root/($own)/" "$1" >"$log" 2>&1 &&
    ! grep -q "^/.*:[0-9]*:[0-9]*: \(warning\|error\): " "$log"; then
    touch "$lint_dir/clean/$key"
  else
    echo "clang-tidy exit $?" >>"$log"
  fi
' _ {}

# One line per finding (a header's finding is reported once, whichever file included it).
shopt -s nullglob
logs=("$lint_dir"/logs/*.log)
findings="$(cat /dev/null ${logs[@]+"${logs[@]}"} |
  sed -n -E 's#^(/[^:]+):([0-9]+):[0-9]+: (warning|error): (.*) \[([^],]+)(,-warnings-as-errors)?\]$#\1:\2: \5: \4#p' |
  sed "s#^$root/##" | sort -u -t: -k1,1 -k2,2n -k3)"
failed="$(grep -l '^clang-tidy exit' /dev/null ${logs[@]+"${logs[@]}"} || true)"
elapsed=$((SECONDS - start))
if [ -n "$findings" ]; then
  echo "$findings"
  echo "lint: $(wc -l <<<"$findings") finding(s) in ${elapsed}s (full output: $lint_dir/logs/)"
  exit 1
fi
if [ -n "$failed" ]; then
  # No finding in the expected form, yet clang-tidy failed: show why (e.g. a file that does not compile).
  for log in $failed; do cat "$log"; done
  echo "lint: clang-tidy failed on $(wc -l <<<"$failed") file(s) in ${elapsed}s"
  exit 1
fi
echo "lint: no findings in ${elapsed}s"
