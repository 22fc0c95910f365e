#!/usr/bin/env bash
# Usage: programfolder_test.sh CMAKE BUILDDIR
# Installs the built tree into a temporary folder, copies that folder elsewhere and
# removes the installed one; then the copy must hold every file, its programs and
# libraries stripped and binding their libraries from itself (and only itself), and
# tessel started from it must write its settings file beside itself.
set -euo pipefail
cmake=$1
build=$2
work=$(mktemp -d)
pid=
cleanup() {
  local rc=$?
  if [ -n "$pid" ]; then
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$work"
  exit "$rc"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$cmake" --install "$build" --prefix "$work/installed" >/dev/null
cp -a "$work/installed" "$work/copy"
rm -rf "$work/installed"
copy=$work/copy

for f in tessel download libJyeTCode.so libJyeServer.so tessel.def; do
  [ -f "$copy/$f" ] || fail "$f is not in the program folder"
done
[ -x "$copy/tessel" ] && [ -x "$copy/download" ] || fail "the programs are not executable"

for exe in tessel download libJyeServer.so libJyeTCode.so; do
  # Stripped: no debug sections and no symbol table beyond the dynamic one.
  sections=$(readelf -S --wide "$copy/$exe" | grep -oE ' \.(debug_[a-z_]+|symtab) ' | tr -d ' ' | tr '\n' ' ' || true)
  [ -z "$sections" ] || fail "$exe is installed with $sections"
  # No path into the build: only the folder the file lies in.
  dynamic=$(readelf -d "$copy/$exe")
  paths=$(sed -n 's/.*(R\(UN\)\?PATH).*\[\(.*\)\]/\2/p' <<<"$dynamic")
  [ "$paths" = '$ORIGIN' ] || fail "$exe searches '$paths' for its libraries"
  libs=$(ldd "$copy/$exe")
  if grep -q 'not found' <<<"$libs"; then
    echo "$libs" >&2
    fail "$exe misses a library"
  fi
  if grep -F "$build" <<<"$libs" >&2; then
    fail "$exe binds a library of the build folder"
  fi
done
libs=$(ldd "$copy/tessel")
for lib in libJyeTCode.so libJyeServer.so; do
  grep -qF "$lib => $copy/$lib" <<<"$libs" || fail "tessel does not bind $lib from its folder"
done

# tessel from the copy, on no display and on a port that names nothing; its lock in a
# runtime folder of its own. It writes its settings file while it starts up.
mkdir -m 700 "$work/run"
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/run" HOME="$work" JY_COM1=/nonexistent/tty \
  "$copy/tessel" >"$work/tessel.log" 2>&1 &
pid=$!
for _ in $(seq 600); do
  [ -s "$copy/tessel.ini" ] && break
  kill -0 "$pid" 2>/dev/null || { cat "$work/tessel.log" >&2; fail "tessel ended before writing its settings"; }
  sleep 0.1
done
[ -s "$copy/tessel.ini" ] || { cat "$work/tessel.log" >&2; fail "no tessel.ini beside tessel"; }
grep -q '^\[' "$copy/tessel.ini" || fail "tessel.ini holds no section"
kill -0 "$pid" 2>/dev/null || fail "tessel did not keep running"
echo "ok: $(ls "$copy" | tr '\n' ' ')"
