; The Windows installer: per user, no administrator rights, into %LOCALAPPDATA%\Programs\Vantreo.
; Built by scripts/make-windows-package, which passes:
;   VERSION      the project's version (1.0.0)
;   STAGE        the folder holding vantreo.exe and WebView2Loader.dll
;   ICON         the program's icon (.ico)
;   OUT_FILE     the installer to write
Unicode true
; Wine here, and 64-bit Windows, start a 64-bit installer; the default 32-bit stub cannot run under a
; Wine without its 32-bit side.
Target amd64-unicode
ManifestDPIAware true
ManifestSupportedOS all
RequestExecutionLevel user
SetCompressor /SOLID lzma

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vantreo"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"

Name "Vantreo"
OutFile "${OUT_FILE}"
InstallDir "$LOCALAPPDATA\Programs\Vantreo"
Icon "${ICON}"
UninstallIcon "${ICON}"
BrandingText "Vantreo ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "vantreo"
VIAddVersionKey /LANG=1033 "CompanyName" "vantreo"
VIAddVersionKey /LANG=1033 "FileDescription" "vantreo setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"

!include "MUI2.nsh"
!include "FileFunc.nsh"
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\vantreo.exe"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section "Vantreo"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File "${STAGE}\vantreo.exe"
  File "${STAGE}\WebView2Loader.dll"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortCut "$SMPROGRAMS\Vantreo.lnk" "$INSTDIR\vantreo.exe" "" "$INSTDIR\vantreo.exe" 0

  ; The user's list of installed programs.
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Vantreo"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "vantreo"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\vantreo.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  Delete "$INSTDIR\vantreo.exe"
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Vantreo.lnk"
  ; "Start with this computer" would otherwise start a program that is gone.
  DeleteRegValue HKCU "${RUN_KEY}" "Vantreo"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; The board's state and window.json in %APPDATA%\vantreo stay: they are the user's.
SectionEnd
