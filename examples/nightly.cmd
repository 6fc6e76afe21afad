@echo off
rem VENKALO's nightly job for the Windows Task Scheduler, on a board that
rem keeps its caller logs: --new-only counts only what each log gained since
rem the night before, so no log is moved and nothing is counted twice. The
rem report goes to the bulletin's .NEW file, and only a run that did its
rem whole job (--strict, exit status 0) puts it in place of the bulletin. A
rem failed run leaves the bulletin as it was and ends the job with exit
rem status 1, the task's last result; what each run told is added to
rem VENKALO.LOG in the board's folder.
setlocal

rem The board's folder (where VENKALO.CFG is), the bulletin the report
rem replaces, and where the DOS emulator's drive C: lies on this computer
rem (delete that line when VENKALO.CFG names this computer's own drives).
rem Each may instead be set in the environment the job runs in.
if not defined VENKALO_BOARD set "VENKALO_BOARD=C:\DOSBOX\C\PCB\MAIN"
if not defined VENKALO_BULLETIN set "VENKALO_BULLETIN=C:\DOSBOX\C\PCB\GEN\BLT5"
if not defined VENKALO_DRIVES set "VENKALO_DRIVES=C:=C:\DOSBOX\C"

rem The venkalo.exe beside this file, or the one of the folder above, where
rem the zip puts it.
set "PROGRAM=%~dp0venkalo.exe"
if not exist "%PROGRAM%" set "PROGRAM=%~dp0..\venkalo.exe"

rem Each step is checked by what it leaves, which every cmd.exe tells alike.
if not exist "%VENKALO_BOARD%\" exit /b 1
cd /d "%VENKALO_BOARD%"
"%PROGRAM%" --new-only --strict > "%VENKALO_BULLETIN%.NEW" 2>> VENKALO.LOG
if errorlevel 1 goto failed
move /y "%VENKALO_BULLETIN%.NEW" "%VENKALO_BULLETIN%" > nul
if exist "%VENKALO_BULLETIN%.NEW" goto failed
exit /b 0

:failed
del "%VENKALO_BULLETIN%.NEW" 2> nul
exit /b 1
