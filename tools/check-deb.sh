#!/usr/bin/env bash
# Makes the .deb from a Linux build and checks it without installing it:
# lintian must report no errors, and the package unpacked into a scratch root
# must hold working programs and man pages, and an example board whose runs
# give the reports and statistics files in examples/expected.
# Usage: tools/check-deb.sh [BUILD_DIR]   (default: build, already built)
# Run as root, it installs lintian with apt-get when it is missing.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
expected=$source_dir/examples/expected

fail() { echo "check-deb: $*" >&2; exit 1; }

# Run as root, it installs lintian with apt-get when it is missing, and says so.
if ! command -v lintian >/dev/null && [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
  echo "check-deb: installing lintian with apt-get"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends lintian >/dev/null 2>&1 ||
    echo "check-deb: lintian could not be installed"
fi

rm -f "$build"/venkalo_*.deb
(cd "$build" && cpack -G DEB >"$build/cpack-deb.log" 2>&1) ||
  fail "cpack could not make the .deb (see $build/cpack-deb.log)"
deb=$(ls "$build"/venkalo_*.deb)
echo "made $(basename "$deb")"

if command -v lintian >/dev/null; then
  # Root is fine here: lintian only reads the package.
  lintian_out=$(lintian "$deb" 2>&1 | grep -v 'running with root privileges' || true)
  [ -z "$lintian_out" ] || printf '%s\n' "$lintian_out"
  if printf '%s\n' "$lintian_out" | grep -q '^E:'; then fail "lintian reports errors"; fi
  echo "lintian: no errors"
else
  echo "lintian skipped: it is not installed and could not be installed"
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch/root"
root=$scratch/root

for path in usr/bin/venkalo usr/bin/venkalo-view usr/share/doc/venkalo/copyright \
            usr/share/man/man1/venkalo.1.gz usr/share/man/man1/venkalo-view.1.gz \
            usr/share/venkalo/examples/board/VENKALO.CFG; do
  [ -e "$root/$path" ] || fail "the package lacks /$path"
done
for page in venkalo venkalo-view; do
  zcat "$root/usr/share/man/man1/$page.1.gz" | grep -q '^\.TH ' ||
    fail "/usr/share/man/man1/$page.1.gz is not a man page"
done

# The packaged program on a copy of the packaged example board, twice: the
# second run counts the same logs again.
cp -R "$root/usr/share/venkalo/examples/board" "$scratch/board"
for run in 1 2; do
  (cd "$scratch/board" && "$root/usr/bin/venkalo" >"$scratch/REPORT$run.BBS")
  cmp "$scratch/REPORT$run.BBS" "$expected/REPORT$run.BBS" ||
    fail "run $run: the report differs from examples/expected/REPORT$run.BBS"
  cmp "$scratch/board/VENKALO.DAT" "$expected/VENKALO$run.DAT" ||
    fail "run $run: VENKALO.DAT differs from examples/expected/VENKALO$run.DAT"
done
"$root/usr/bin/venkalo-view" --html "$scratch/REPORT1.BBS" >"$scratch/report.html" ||
  fail "the packaged venkalo-view cannot show the report"
grep -q '<html' "$scratch/report.html" || fail "venkalo-view --html wrote no web page"
echo "deb: unpacked programs give the expected reports and statistics"
