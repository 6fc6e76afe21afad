@echo off
rem VENKALO's nightly job for the Windows Task Scheduler, on a board that
rem keeps its caller logs. It runs
rem   venkalo --new-only --strict -o BULLETIN
rem in the board's folder: each log is counted from where the last run
rem stopped, and the bulletin is replaced only by a run that saved (a failed
rem run keeps it, and the next night counts both nights). It ends with
rem venkalo's exit status, the task's last result (1: see VENKALO.LOG), and
rem adds a dated line with what the run told to VENKALO.LOG in the board's
rem folder. Two copies at once are safe: the second waits for the first.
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

rem What the run tells goes to a file of this run's own, so that VENKALO.LOG
rem is held open only for the moment a line is added to it.
:name
set "TOLD=%TEMP%\venkalo-%RANDOM%-%RANDOM%.txt"
if exist "%TOLD%" goto name
"%PROGRAM%" --new-only --strict -o "%VENKALO_BULLETIN%" 2> "%TOLD%"
set STATUS=%ERRORLEVEL%
if not exist "%TOLD%" set STATUS=1

rem VENKALO.LOG may be held for a moment by another copy: tried again.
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
