@echo off
rem VENKALO's nightly job for the Windows Task Scheduler, on a board that
rem keeps its caller logs. It
rem   1. runs  venkalo --new-only --strict -o BULLETIN  in the board's folder:
rem      each log is counted from where the last run stopped, and the
rem      bulletin is replaced only by a run that saved (a failed run keeps
rem      it, and the next night counts both nights);
rem   2. after a run that ended 0, when VENKALO_ARCHIVE is "always", moves
rem      each node's log into the folder "old" below the logs' folder, under
rem      a name of its own (CALLER1.<date>-<time>, -1, -2 ... when taken):
rem      the next run finds the moved log by its identity and counts what it
rem      gained after this run, then the new log the node starts;
rem   3. adds a dated line with what the run told to VENKALO.LOG in the
rem      board's folder.
rem It ends with venkalo's exit status (1 also when a log could not be
rem moved), the task's last result: 1 means see VENKALO.LOG. A job stopped
rem at any point is taken up by the next night. One copy runs at a time: a
rem second copy waits while the first holds VENKALO.NIGHTLY in the board's
rem folder open (Windows lets go of it when a copy is stopped).
rem Save this file in the OEM code page (plain ASCII is safe), as cmd.exe
rem reads it.
setlocal

rem The board's folder (where VENKALO.CFG is), the bulletin the report
rem replaces, and where the DOS emulator's drive C: lies on this computer
rem (delete that line when VENKALO.CFG names this computer's own drives).
rem Each may instead be set as a system environment variable.
if not defined VENKALO_BOARD set "VENKALO_BOARD=C:\DOSBOX\C\PCB\MAIN"
if not defined VENKALO_BULLETIN set "VENKALO_BULLETIN=C:\DOSBOX\C\PCB\GEN\BLT5"
if not defined VENKALO_DRIVES set "VENKALO_DRIVES=C:=C:\DOSBOX\C"
rem The caller logs as this computer names them (their folder and name
rem without the node number), the node numbers, and whether the logs are
rem moved: "always" after every run that ended 0, or "never". For a monthly
rem archive, a second task on the first of the month runs this file with
rem VENKALO_ARCHIVE set to always.
if not defined VENKALO_LOGS set "VENKALO_LOGS=C:\DOSBOX\C\PCB\MAIN\CALLER"
if not defined VENKALO_NODES set "VENKALO_NODES=1 2 3"
if not defined VENKALO_ARCHIVE set "VENKALO_ARCHIVE=never"

rem The venkalo.exe beside this file, or the one of the folder above, where
rem the zip puts it.
set "PROGRAM=%~dp0venkalo.exe"
if not exist "%PROGRAM%" set "PROGRAM=%~dp0..\venkalo.exe"

if not exist "%VENKALO_BOARD%\" (
  echo nightly.cmd: the board's folder %VENKALO_BOARD% is not there 1>&2
  exit /b 1
)
cd /d "%VENKALO_BOARD%"
if errorlevel 1 exit /b 1

rem One copy at a time: while a copy runs, its output goes to VENKALO.NIGHTLY,
rem which no other copy can then open for writing.
set TRIES=0
:guard
set RAN=
call :job > VENKALO.NIGHTLY
if defined RAN exit /b %STATUS%
set /a TRIES+=1
if %TRIES% geq 300 (
  echo nightly.cmd: another copy has been running for 10 minutes; this one stops 1>&2
  exit /b 1
)
ping -n 3 127.0.0.1 > nul
goto guard

:job
set RAN=1
rem What the run tells goes to a file of this run's own, so that VENKALO.LOG
rem is held open only for the moment a line is added to it.
:name
set "TOLD=%TEMP%\venkalo-%RANDOM%-%RANDOM%.txt"
if exist "%TOLD%" goto name
rem 1. The run.
"%PROGRAM%" --new-only --strict -o "%VENKALO_BULLETIN%" 2> "%TOLD%"
set STATUS=%ERRORLEVEL%
if not exist "%TOLD%" set STATUS=1

rem 2. The archive, only after a run that ended 0.
if not "%STATUS%"=="0" goto log
if /i not "%VENKALO_ARCHIVE%"=="always" goto log
for %%L in ("%VENKALO_LOGS%") do (
  set "FOLDER=%%~dpL"
  set "BASE=%%~nxL"
)
if not exist "%FOLDER%old\" mkdir "%FOLDER%old"
if not exist "%FOLDER%old\" (
  echo nightly.cmd: the folder %FOLDER%old cannot be made; no log is moved>> "%TOLD%"
  set STATUS=1
  goto log
)
rem The date and time of the move, without the characters a name cannot hold.
set "STAMP=%DATE%-%TIME%"
set "STAMP=%STAMP:/=%"
set "STAMP=%STAMP::=%"
set "STAMP=%STAMP:.=%"
set "STAMP=%STAMP:,=%"
set "STAMP=%STAMP: =%"
for %%N in (%VENKALO_NODES%) do call :move %%N

rem 3. The dated line in the run's log; VENKALO.LOG may be held for a moment
rem by another program: tried again.
:log
set TRIES=0
:append
echo %DATE% %TIME% nightly.cmd: venkalo --new-only --strict -o %VENKALO_BULLETIN% ended %STATUS% >> VENKALO.LOG
if errorlevel 1 goto again
type "%TOLD%" >> VENKALO.LOG
goto appended
:again
set /a TRIES+=1
if %TRIES% geq 30 goto appended
ping -n 2 127.0.0.1 > nul
goto append
:appended
type "%TOLD%" 1>&2
del "%TOLD%" 2> nul
exit /b %STATUS%

rem Moves node %1's log, when it holds anything, under a name not taken.
:move
set "LOG=%FOLDER%%BASE%%1"
if not exist "%LOG%" exit /b 0
for %%S in ("%LOG%") do if "%%~zS"=="0" exit /b 0
set "TARGET=%FOLDER%old\%BASE%%1.%STAMP%"
set N=0
:free
if not exist "%TARGET%" goto moveit
set /a N+=1
set "TARGET=%FOLDER%old\%BASE%%1.%STAMP%-%N%"
goto free
:moveit
move "%LOG%" "%TARGET%" > nul 2> nul
if not exist "%TARGET%" (
  echo nightly.cmd: %LOG% could not be moved into %FOLDER%old; the next night counts on from where this one stopped>> "%TOLD%"
  set STATUS=1
)
exit /b 0
