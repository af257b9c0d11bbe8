@echo off
rem Starts the Orvane Access bridge on this computer. The database is the file given as first
rem argument, or Orvane.accdb beside this launcher.
chcp 65001 >nul
cd /d "%~dp0"
set "BASE=%~1"
if "%BASE%"=="" set "BASE=%~dp0Orvane.accdb"
if not exist "%BASE%" (
  echo Base Access introuvable : %BASE%
  echo Creez une base vide dans Access sous ce nom, puis relancez.
  pause
  exit /b 1
)
"%~dp0Orvane_Pont_Access.exe" "%BASE%" 8765
pause
