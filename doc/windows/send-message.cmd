@echo off
rem QUORVEX for the Task Scheduler: appends the message of the day to the
rem message file of every user. Program/script: this file; Start in: the
rem folder of quorvex.exe. Change the three lines below to your board's.
set BBS=C:\BBS\MESSAGES
set USERS=25
set MESSAGE=C:\BBS\motd.txt

setlocal
rem The folder may be written with a backslash at its end, or be a drive's
rem root: "%BBS%\." names it either way (a \ before the closing quote would
rem be taken as a quote in the name).
if "%BBS:~-1%"=="\" set "BBS=%BBS:~0,-1%"
set "LOG=%BBS%\quorvex.log"
set "ERRORS=%TEMP%\quorvex-%RANDOM%%RANDOM%.txt"

rem A failed run leaves its date, its status and QUORVEX's own error line
rem in the log beside the message files; where that cannot be written
rem (the folder is missing, or the log cannot be written), the same goes to
rem standard error with the log's name. Each test is a line of its own:
rem cmd's chains of commands (|| and &&) are not read alike everywhere.
quorvex.exe -C "%BBS%\." --users %USERS% --append --message "%MESSAGE%" -q 2>"%ERRORS%"
set STATUS=%errorlevel%
if %STATUS% equ 0 goto end
if not exist "%BBS%\." goto no_log
call :report >>"%LOG%" 2>nul
if errorlevel 1 goto no_log
if not exist "%LOG%" goto no_log
goto end

:report
echo %date% %time% quorvex ended with status %STATUS%
type "%ERRORS%"
exit /b 0

:no_log
echo send-message.cmd: cannot write the log "%LOG%">&2
call :report 1>&2

:end
del "%ERRORS%" 2>nul
exit /b %STATUS%
