@echo off
rem QUORVEX for the Task Scheduler: appends the message of the day to the
rem message file of every user. Program/script: this file; Start in: the
rem folder of quorvex.exe. Change the three lines below to your board's.
set BBS=C:\BBS\MESSAGES
set USERS=25
set MESSAGE=C:\BBS\motd.txt

quorvex.exe -C "%BBS%" --users %USERS% --append --message "%MESSAGE%" -q
if errorlevel 1 (
  echo %date% %time% quorvex ended with status %errorlevel% >> "%BBS%\quorvex.log"
  exit /b %errorlevel%
)
