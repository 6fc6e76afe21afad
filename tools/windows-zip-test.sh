#!/usr/bin/env bash
# The zip as a Windows sysop uses it, under Wine in a fresh prefix: unpacked
# into C:\BBS, its examples\nightly.cmd run through "cmd /c" as the task
# would, unchanged, on a board laid out as its settings say (a DOS emulator's
# drive C: in C:\DOSBOX\C); then the programs' Windows-shaped text: CR LF on
# standard error and in --version, backslashes in the paths they build, a
# folder named in Cyrillic for -C, and venkalo-view's box on Wine's console.
#
# Usage: tools/windows-zip-test.sh ZIP
#
# Needs Wine (and tmux for the console check, which is skipped without it).
# Exit status 0 when every check passed, 1 when one failed.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
zip=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
top=$(basename "$zip" .zip)
wine_run=$source_dir/tools/wine-run.sh
example=$source_dir/examples/board

say() { echo "windows zip: $*"; }
fail() { echo "windows zip: $*" >&2; exit 1; }

scratch=$(mktemp -d)
export WINEPREFIX=$scratch/prefix WINEDEBUG=-all
# Arguments reach Wine as UTF-8, whatever the caller's locale.
export LC_ALL=C.UTF-8
unset TMPDIR
cleanup() {
  tmux kill-session -t "venkalo-zip-$$" >/dev/null 2>&1 || true
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$scratch"
}
[ -n "${VENKALO_KEEP_SCRATCH:-}" ] || trap cleanup EXIT
mkdir -p "$WINEPREFIX"
# The prefix's server and the services wineboot starts get no pipe of ours.
wineserver -p </dev/null >/dev/null 2>&1 || fail "wineserver could not be started"
wineboot --init </dev/null >"$scratch/wineboot.log" 2>&1 ||
  fail "the fresh Wine prefix could not be made (see $scratch/wineboot.log)"
drive_c=$WINEPREFIX/drive_c

# --- unpacked as the README says -------------------------------------------
mkdir -p "$drive_c/BBS"
(cd "$drive_c/BBS" && cmake -E tar xf "$zip")
home=$drive_c/BBS/$top
for path in venkalo.exe venkalo-view.exe README.txt LICENSE.txt examples/nightly.cmd \
            examples/board/VENKALO.CFG examples/board/logs/CALLER1; do
  [ -f "$home/$path" ] || fail "the zip lacks $top/$path"
done
for text in README.txt LICENSE.txt examples/nightly.cmd; do
  ! grep -q $'[^\r]$\|^$' "$home/$text" || fail "$text has a line without CR LF"
done
cmp -s <(tr -d '\r' <"$home/README.txt") "$source_dir/packaging/windows/README.txt" ||
  fail "README.txt is not packaging/windows/README.txt"
cmp -s <(tr -d '\r' <"$home/LICENSE.txt") "$source_dir/LICENSE" || fail "LICENSE.txt is not LICENSE"
say "$top.zip holds the programs, README.txt, LICENSE.txt and examples\\nightly.cmd (CR LF)"

# --- the nightly job ---------------------------------------------------------
# The board of the job's settings: its VENKALO.CFG names the emulator's C:.
board=$drive_c/DOSBOX/C/PCB/MAIN
bulletin=$drive_c/DOSBOX/C/PCB/GEN/BLT5
mkdir -p "$board" "$(dirname "$bulletin")"
printf '11-01-26\r\nC:\\PCB\\MAIN\\CALLER\r\n3\r\nEX:MAIL\r\n' >"$board/VENKALO.CFG"
# A new board: no VENKALO.DAT yet, so night 1 is its first count.
# Night 1 sees each log up to the first cut line past its middle; night 2
# the whole log, grown by the calls after it.
first_part() {  # LOG
  awk -v half="$(($(wc -l <"$1") / 2))" '{ print } NR >= half && /^\*\*\*\*/ { exit }' "$1"
}
for node in 1 2 3; do first_part "$example/logs/CALLER$node" >"$board/CALLER$node"; done

nightly() {  # runs the job as the Task Scheduler does; its exit status
  local status=0
  (cd "$drive_c" && "${WINE:-wine}" cmd /c 'C:\BBS\'"$top"'\examples\nightly.cmd' \
     </dev/null >"$scratch/nightly.out" 2>&1) || status=$?
  return "$status"
}
# The bulletin's folder holds the bulletin and nothing else.
only_bulletin() { [ "$(ls -A "$(dirname "$bulletin")")" = BLT5 ]; }
nightly || fail "night 1: nightly.cmd failed (status $?): $(cat "$scratch/nightly.out")"
[ -s "$bulletin" ] && only_bulletin || fail "night 1: no bulletin, or a file left beside it"
# Night 1 is the board's first count, which it tells after its dated line,
# and nothing else.
told=$(tr -d '\r' <"$board/VENKALO.LOG")
printf '%s\n' "$told" | head -n 1 | grep -q 'nightly.cmd: venkalo --new-only --strict -o .* ended 0 *$' ||
  fail "night 1: VENKALO.LOG has no dated line: $told"
[ "$(printf '%s\n' "$told" | sed -n 2p)" = \
  "venkalo: VENKALO.POS: not found: a first count; every caller log is counted from its start" ] ||
  fail "night 1 did not tell its first count, or told something else: $told"
[ "$(printf '%s\n' "$told" | wc -l)" -eq 2 ] || fail "night 1 told more than its first count: $told"
: >"$board/VENKALO.LOG"
cp "$bulletin" "$scratch/BLT5.night1"
for node in 1 2 3; do cp "$example/logs/CALLER$node" "$board/CALLER$node"; done
nightly || fail "night 2: nightly.cmd failed (status $?): $(cat "$scratch/nightly.out")"
cmp -s "$bulletin" "$scratch/BLT5.night1" && fail "night 2: the bulletin did not change"

# The two nights together count each visit once: every door's times used
# and minutes used are those of one plain run over the whole logs, on a copy
# of the board as it was before night 1. (A door's last date is that of the
# visit read last, which the nights read in another order.)
once=$drive_c/ONCE
mkdir -p "$once"
cp "$board/VENKALO.CFG" "$once/"
(cd "$once" && "$wine_run" --unmarked "$home/venkalo.exe" --drive 'C:=C:\DOSBOX\C' \
   </dev/null >"$once/BLT5") || fail "the plain run over the whole logs failed"
counts() { tr -d '\r ' <"$1" | cut -d, -f1-3 | sort; }
cmp -s <(counts "$board/VENKALO.DAT") <(counts "$once/VENKALO.DAT") ||
  fail "after two nights the doors' counts differ from one run over the whole logs:
$(diff <(counts "$board/VENKALO.DAT") <(counts "$once/VENKALO.DAT"))"
[ "$(tr -d '\r' <"$board/VENKALO.LOG" | wc -l)" -eq 1 ] ||
  fail "the clean night 2 told something: $(cat "$board/VENKALO.LOG")"
say "nightly.cmd from the zip: two nights with log growth count as one run over the whole logs"

# Two copies at once: the second waits for the first's lock; both end 0,
# the bulletin is one whole report with the counts VENKALO.DAT holds, and
# every visit is still counted once.
for node in 1 2 3; do cat "$example/logs/CALLER$node" >>"$board/CALLER$node"; done
cp "$board/VENKALO.DAT" "$scratch/VENKALO.before"
status1=0 status2=0
(cd "$drive_c" && "${WINE:-wine}" cmd /c 'C:\BBS\'"$top"'\examples\nightly.cmd' </dev/null >"$scratch/n1.out" 2>&1) &
first=$!
(cd "$drive_c" && "${WINE:-wine}" cmd /c 'C:\BBS\'"$top"'\examples\nightly.cmd' </dev/null >"$scratch/n2.out" 2>&1) &
second=$!
wait "$first" || status1=$?
wait "$second" || status2=$?
[ "$status1" = 0 ] && [ "$status2" = 0 ] ||
  fail "two copies at once: exit statuses $status1 and $status2: $(cat "$scratch/n1.out" "$scratch/n2.out")"
only_bulletin || fail "two copies at once left a file beside the bulletin"
tr -d '\r' <"$bulletin" | grep -q '^ TOTALS ' || fail "two copies at once: the bulletin is not whole"
mkdir -p "$drive_c/TWICE"
cp "$board/VENKALO.CFG" "$drive_c/TWICE/"
(cd "$drive_c/TWICE" && "$wine_run" --unmarked "$home/venkalo.exe" --drive 'C:=C:\DOSBOX\C' \
   </dev/null >/dev/null) || fail "the plain run over the doubled logs failed"
cmp -s <(counts "$board/VENKALO.DAT") <(counts "$drive_c/TWICE/VENKALO.DAT") ||
  fail "two copies at once counted a visit twice or lost one:
$(diff <(counts "$board/VENKALO.DAT") <(counts "$drive_c/TWICE/VENKALO.DAT"))"
(cd "$board" && "$wine_run" --unmarked "$home/venkalo.exe" --new-only --dry-run --drive 'C:=C:\DOSBOX\C' \
   </dev/null >"$scratch/check.bbs" 2>/dev/null) || fail "the dry run after two copies failed"
cmp -s "$scratch/check.bbs" "$bulletin" ||
  fail "two copies at once: the bulletin is not the report of VENKALO.DAT as saved"
say "two copies of nightly.cmd at once: both end 0, the bulletin is the last save's report"

# A wrong bulletin folder: the run fails before its save, the job ends 1,
# and nothing is counted.
cp "$bulletin" "$scratch/BLT5.kept"
cp "$board/VENKALO.DAT" "$scratch/VENKALO.kept"
cat "$example/logs/CALLER1" >>"$board/CALLER1"
: >"$board/VENKALO.LOG"
status=0
(cd "$drive_c" && VENKALO_BULLETIN='C:\DOSBOX\C\PCB\NOGEN\BLT5' "${WINE:-wine}" cmd /c \
   'C:\BBS\'"$top"'\examples\nightly.cmd' </dev/null >"$scratch/nightly.out" 2>&1) || status=$?
[ "$status" = 1 ] || fail "a wrong bulletin folder: nightly.cmd exited $status, not 1"
cmp -s "$board/VENKALO.DAT" "$scratch/VENKALO.kept" || fail "a wrong bulletin folder: VENKALO.DAT changed"
cmp -s "$bulletin" "$scratch/BLT5.kept" || fail "a wrong bulletin folder: the bulletin changed"
tr -d '\r' <"$board/VENKALO.LOG" | grep -q 'NOGEN.BLT5: the new bulletin cannot be written beside it' ||
  fail "a wrong bulletin folder: VENKALO.LOG does not say why: $(cat "$board/VENKALO.LOG")"
say "a wrong bulletin folder: exit status 1, nothing saved, the reason in VENKALO.LOG"

# A night that fails: "if errorlevel 1" keeps the bulletin and the job exits 1.
cp "$bulletin" "$scratch/BLT5.night2"
mv "$board/VENKALO.CFG" "$board/VENKALO.OLD"
status=0
nightly || status=$?
[ "$status" = 1 ] || fail "a failed night: nightly.cmd exited $status, not 1"
cmp -s "$bulletin" "$scratch/BLT5.night2" || fail "a failed night replaced the bulletin"
only_bulletin || fail "a failed night left a file beside the bulletin"
tr -d '\r' <"$board/VENKALO.LOG" | grep -q 'no VENKALO.CFG in this directory' ||
  fail "a failed night: VENKALO.LOG does not say why"
mv "$board/VENKALO.OLD" "$board/VENKALO.CFG"
say "a failed night: exit status 1, the bulletin kept, the reason in VENKALO.LOG"

# --- nights with the archive ------------------------------------------------
# A board of its own whose logs the job moves into old\ after every run that
# ended 0. Each night the nodes add calls to their logs (a moved log's node
# starts a new one); some nights the job is stopped or a step fails, one
# night two copies run at once. After the last night every door's times
# used and minutes used are those of one plain run over everything the
# nodes wrote.
nights=$drive_c/DOSBOX/C/NIGHTS
mkdir -p "$nights/MAIN" "$nights/GEN" "$scratch/written"
printf '11-01-26\r\nC:\\NIGHTS\\MAIN\\CALLER\r\n3\r\n' >"$nights/MAIN/VENKALO.CFG"
# nightly.cmd on this board, as the task runs it (the process is Wine's own).
job_command=(env 'VENKALO_BOARD=C:\DOSBOX\C\NIGHTS\MAIN' 'VENKALO_BULLETIN=C:\DOSBOX\C\NIGHTS\GEN\BLT5'
             'VENKALO_LOGS=C:\DOSBOX\C\NIGHTS\MAIN\CALLER' VENKALO_ARCHIVE=always
             "${WINE:-wine}" cmd /c 'C:\BBS\'"$top"'\examples\nightly.cmd')
job() {  # OUT
  (cd "$drive_c" && exec "${job_command[@]}" </dev/null >"$1" 2>&1)
}
doors=(LORD MAIL TW2002 BRE)
calls() {  # NIGHT NODE: the calls a node takes in a day, each ended by its cut line
  local night=$1 node=$2 i
  for i in 1 2; do
    local door=${doors[$(((night + node + i) % 4))]} minutes=$((night + node + i))
    printf '12-%02d-26 (1%d:00) (%d) CALLER %d\r\n      Opened Door (%s) at 1%d:01\r\n' \
      "$night" "$i" "$node" "$node" "$door" "$i"
    printf '      Back from DOS at 1%d:30\r\n      Minutes Used: %d\r\n' "$i" "$minutes"
    printf '12-%02d-26 (1%d:31) (%d) CALLER %d Off Normally\r\n%s\r\n' \
      "$night" "$i" "$node" "$node" "**************************************************************"
  done
}
day() {  # NIGHT: what the nodes write before that night's job
  local node
  for node in 1 2 3; do
    calls "$1" "$node" | tee -a "$scratch/written/CALLER$node" >>"$nights/MAIN/CALLER$node"
  done
}
whole_bulletin() { tr -d '\r' <"$nights/GEN/BLT5" | tail -n 2 | grep -q '^ TOTALS '; }
only_nights_bulletin() { [ "$(ls -A "$nights/GEN")" = BLT5 ]; }
moved() { ls "$nights/MAIN/old" 2>/dev/null | wc -l; }

# Night 1: the first count; the logs are moved.
day 1
job "$scratch/night.out" || fail "archive night 1: nightly.cmd failed: $(cat "$scratch/night.out")"
[ "$(moved)" = 3 ] && ! ls "$nights/MAIN" | grep -qi '^caller' ||
  fail "archive night 1: the logs were not all moved into old: $(ls -R "$nights/MAIN")"
whole_bulletin && only_nights_bulletin || fail "archive night 1: the bulletin is not one whole report"

# Night 2: the job is stopped as soon as its run has replaced the bulletin,
# before or while it moves the logs.
day 2
cp "$nights/GEN/BLT5" "$scratch/BLT5.before"
(cd "$drive_c" && exec "${job_command[@]}" </dev/null >"$scratch/night.out" 2>&1) &
stopped=$!
for _ in $(seq 1 3000); do
  cmp -s "$nights/GEN/BLT5" "$scratch/BLT5.before" || break
  sleep 0.01
done
kill -9 "$stopped" 2>/dev/null || true
wait "$stopped" 2>/dev/null || true
whole_bulletin && only_nights_bulletin || fail "archive night 2: the bulletin is not one whole report"
say "archive night 2: the job stopped after its run, $(moved) logs in old"

# Night 3: the archive step fails (a file named old is in the way): the job
# ends 1 and says why; nothing is moved.
day 3
ls -A "$nights/MAIN/old" >"$scratch/old.before"
mv "$nights/MAIN/old" "$nights/MAIN/old.kept"
echo 'in the way' >"$nights/MAIN/old"
status=0
job "$scratch/night.out" || status=$?
[ "$status" = 1 ] || fail "archive night 3: a failed archive ended $status, not 1"
# (Wine's "if exist" takes the file for the folder, so there each move is
# refused and told instead.)
tr -d '\r' <"$nights/MAIN/VENKALO.LOG" |
  grep -q 'old cannot be made; no log is moved\|CALLER1 could not be moved into .*old; the next night counts on' ||
  fail "archive night 3: VENKALO.LOG does not say why: $(cat "$nights/MAIN/VENKALO.LOG")"
cmp -s <(ls -A "$nights/MAIN/old.kept") "$scratch/old.before" || fail "archive night 3: a log was moved"
rm "$nights/MAIN/old"
mv "$nights/MAIN/old.kept" "$nights/MAIN/old"

# Night 4: the run fails (the bulletin's folder is gone): exit 1, nothing
# is moved, the bulletin and VENKALO.DAT stay.
day 4
mv "$nights/GEN" "$nights/GEN.kept"
cp "$nights/MAIN/VENKALO.DAT" "$scratch/VENKALO.night4"
ls "$nights/MAIN/old" >"$scratch/old.night4"
status=0
job "$scratch/night.out" || status=$?
[ "$status" = 1 ] || fail "archive night 4: a failed run ended $status, not 1"
cmp -s "$nights/MAIN/VENKALO.DAT" "$scratch/VENKALO.night4" || fail "archive night 4: VENKALO.DAT changed"
cmp -s <(ls "$nights/MAIN/old") "$scratch/old.night4" || fail "archive night 4: a log was moved after a failed run"
mv "$nights/GEN.kept" "$nights/GEN"

# Night 5: two copies at once; the second waits for the first to end, and
# its run then finds every log moved: it counts nothing and ends 1, saying so.
day 5
status1=0 status2=0
job "$scratch/n1.out" & first=$!
job "$scratch/n2.out" & second=$!
wait "$first" || status1=$?
wait "$second" || status2=$?
whole_bulletin && only_nights_bulletin || fail "archive night 5: the bulletin is not one whole report"
if [ "$status1" = 0 ]; then waited=n2 other=$status2; else waited=n1 other=$status1; fi
[ "$status1" = 0 ] || [ "$status2" = 0 ] ||
  fail "archive night 5: no copy ended 0: $(cat "$scratch/n1.out" "$scratch/n2.out")"
[ "$other" = 1 ] && grep -q 'none of the 3 configured caller logs is found' "$scratch/$waited.out" ||
  fail "archive night 5: the copy that waited ended $other: $(cat "$scratch/$waited.out")"
say "archive night 5: two copies at once ended $status1 and $status2; the one that waited found the logs moved"

# Night 6: the job is stopped as soon as it has moved a log.
day 6
before=$(moved)
(cd "$drive_c" && exec "${job_command[@]}" </dev/null >"$scratch/night.out" 2>&1) &
stopped=$!
for _ in $(seq 1 3000); do
  [ "$(moved)" = "$before" ] || break
  sleep 0.01
done
kill -9 "$stopped" 2>/dev/null || true
wait "$stopped" 2>/dev/null || true
whole_bulletin && only_nights_bulletin || fail "archive night 6: the bulletin is not one whole report"
say "archive night 6: the job stopped after it had moved $(($(moved) - before)) of 3 logs"

# Night 7: another copy holds VENKALO.NIGHTLY (as a running copy does) for
# a few seconds: the job waits and runs only after it; then every log is moved.
day 7
cp "$nights/MAIN/VENKALO.DAT" "$scratch/VENKALO.night7"
(cd "$drive_c" && exec "${WINE:-wine}" cmd /c 'ping -n 7 127.0.0.1 > C:\DOSBOX\C\NIGHTS\MAIN\VENKALO.NIGHTLY' \
   </dev/null >/dev/null 2>&1) &
holder=$!
sleep 1
job "$scratch/night.out" & waiting=$!
sleep 3
kill -0 "$waiting" 2>/dev/null || fail "archive night 7: the job did not wait for the copy holding VENKALO.NIGHTLY"
cmp -s "$nights/MAIN/VENKALO.DAT" "$scratch/VENKALO.night7" ||
  fail "archive night 7: the job ran while another copy held VENKALO.NIGHTLY"
wait "$holder" || true
wait "$waiting" || fail "archive night 7: nightly.cmd failed: $(cat "$scratch/night.out")"
! ls "$nights/MAIN" | grep -qi '^caller' || fail "archive night 7: a log was not moved"
whole_bulletin && only_nights_bulletin || fail "archive night 7: the bulletin is not one whole report"
(cd "$nights/MAIN" && "$wine_run" --unmarked "$home/venkalo.exe" --new-only --dry-run --drive 'C:=C:\DOSBOX\C' \
   </dev/null >"$scratch/check.bbs" 2>/dev/null) || fail "the dry run after night 7 failed"
cmp -s "$scratch/check.bbs" "$nights/GEN/BLT5" || fail "archive night 7: the bulletin is not the report of VENKALO.DAT"

plain=$drive_c/DOSBOX/C/PLAIN
mkdir -p "$plain"
printf '11-01-26\r\nC:\\PLAIN\\CALLER\r\n3\r\n' >"$plain/VENKALO.CFG"
cp "$scratch/written/"CALLER* "$plain/"
(cd "$plain" && "$wine_run" --unmarked "$home/venkalo.exe" --drive 'C:=C:\DOSBOX\C' </dev/null >/dev/null) ||
  fail "the plain run over everything the nodes wrote failed"
cmp -s <(counts "$nights/MAIN/VENKALO.DAT") <(counts "$plain/VENKALO.DAT") ||
  fail "after seven nights with the archive the doors' counts differ from one run over everything written:
$(diff <(counts "$nights/MAIN/VENKALO.DAT") <(counts "$plain/VENKALO.DAT"))"
say "nightly.cmd with the archive over seven nights (two stopped, two failed, two copies at once): every visit counted once"

# --- Windows-shaped text -----------------------------------------------------
# Standard error: each line ends with CR LF, and the paths the program built
# (under a drive mapped with forward slashes) have backslashes only.
err=$scratch/err.txt
(cd "$board" && "$wine_run" --unmarked "$home/venkalo.exe" --dry-run --verbose \
   --drive 'C:=C:/DOSBOX/C' </dev/null >/dev/null 2>"$err") || fail "venkalo.exe --verbose failed"
[ -s "$err" ] || fail "venkalo.exe --verbose told nothing"
! grep -q $'[^\r]$' "$err" || fail "standard error has a line without CR LF: $(cat -A "$err")"
! grep -q / "$err" || fail "standard error holds a forward slash: $(cat "$err")"
grep -q 'C:\\DOSBOX\\C\\PCB\\MAIN\\CALLER1' "$err" || fail "standard error does not name C:\\DOSBOX\\C\\PCB\\MAIN\\CALLER1"
! grep -q / "$board/VENKALO.POS" || fail "VENKALO.POS holds a forward slash"
for program in venkalo venkalo-view; do
  version=$("$wine_run" --unmarked "$home/$program.exe" --version </dev/null) ||
    fail "$program.exe --version failed"
  [ "$version" = "$program 1.3"$'\r' ] || fail "$program.exe --version gives '$version'"
done
say "standard error and --version end lines with CR LF; its paths and VENKALO.POS use backslashes"

# -C into a folder named outside the ANSI code page.
cyrillic=$drive_c/ББС
cp -R "$example" "$cyrillic"
"$wine_run" --unmarked "$home/venkalo.exe" --strict -C 'C:\ББС' </dev/null \
  >"$scratch/cyrillic.bbs" 2>"$scratch/cyrillic.err" ||
  fail "venkalo.exe -C 'C:\\ББС' failed: $(cat "$scratch/cyrillic.err")"
cmp -s "$scratch/cyrillic.bbs" "$source_dir/examples/expected/REPORT1.BBS" ||
  fail "venkalo.exe -C 'C:\\ББС' gives another report than examples/expected/REPORT1.BBS"
cmp -s "$cyrillic/VENKALO.DAT" "$source_dir/examples/expected/VENKALO1.DAT" ||
  fail "venkalo.exe -C 'C:\\ББС' saved other statistics than examples/expected/VENKALO1.DAT"
say "venkalo.exe -C 'C:\\ББС' runs in the folder named in Cyrillic"

# --- venkalo-view on Wine's console --------------------------------------------
# Wine gives a program started in a terminal a console that writes to the
# terminal: the box must come out as its glyphs, not as UTF-8 read in CP437.
if command -v tmux >/dev/null; then
  session=venkalo-zip-$$
  screen=$scratch/screen.txt
  tmux new-session -d -s "$session" -x 100 -y 30 \
    "cd '$board' && env WINEPREFIX='$WINEPREFIX' WINEDEBUG=-all '${WINE:-wine}' '$home/venkalo-view.exe' 'C:\DOSBOX\C\PCB\GEN\BLT5'; echo VIEW-ENDED \$?; sleep 30"
  for _ in $(seq 1 100); do
    tmux capture-pane -p -e -t "$session" >"$screen" 2>/dev/null || true
    grep -q 'VIEW-ENDED' "$screen" && break
    sleep 0.2
  done
  tmux kill-session -t "$session" >/dev/null 2>&1 || true
  grep -q 'VIEW-ENDED 0' "$screen" || fail "venkalo-view.exe on the console did not end with 0: $(cat "$screen")"
  grep -q '╒═══════' "$screen" && grep -q '│LORD' "$screen" ||
    fail "venkalo-view.exe on the console shows no box: $(cat "$screen")"
  ! grep -q 'Γò' "$screen" || fail "venkalo-view.exe on the console shows mojibake"
  grep -q $'\e\\[97m\e\\[44m' "$screen" || fail "venkalo-view.exe on the console shows no colour"
  say "venkalo-view.exe on Wine's console shows the box in its colours"
else
  say "venkalo-view.exe on a console: skipped, tmux is not installed"
fi
