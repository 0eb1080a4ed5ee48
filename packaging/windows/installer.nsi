; Per-user installer of the Windows agent: no administrator rights, everything under the
; user's own folders and registry. Built by scripts/package-windows.sh, which defines
; VERSAO, ORIGEM (folder with the program and icon.ico) and SAIDA (the setup .exe).
Unicode true
; The 32-bit stub that makensis makes by default does nothing where only 64-bit runs.
Target amd64-unicode
RequestExecutionLevel user
SetCompressor /SOLID lzma

!define NOME "Halvora Backup Agent"
!define EXE "halvora-backup-agent.exe"
!define CHAVE_DESINSTALAR "Software\Microsoft\Windows\CurrentVersion\Uninstall\HalvoraBackupAgent"

Name "${NOME}"
OutFile "${SAIDA}"
InstallDir "$LOCALAPPDATA\Programs\${NOME}"
Icon "${ORIGEM}\icon.ico"
UninstallIcon "${ORIGEM}\icon.ico"
VIProductVersion "${VERSAO}.0.0"
VIAddVersionKey "ProductName" "${NOME}"
VIAddVersionKey "FileDescription" "Instalador do ${NOME}"
VIAddVersionKey "FileVersion" "${VERSAO}"
VIAddVersionKey "ProductVersion" "${VERSAO}"
VIAddVersionKey "LegalCopyright" "Halvora"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage components
UninstPage instfiles

; A running agent holds its executable open: end it before replacing or removing it.
!macro EncerrarAgente
  nsExec::Exec '"$SYSDIR\taskkill.exe" /F /IM ${EXE}'
  Pop $0
  Sleep 500
!macroend

Section "Programa"
  SectionIn RO
  !insertmacro EncerrarAgente
  SetOutPath "$INSTDIR"
  File "${ORIGEM}\${EXE}"
  ; The tray and the window load icon.ico from the working folder.
  File "${ORIGEM}\icon.ico"
  WriteUninstaller "$INSTDIR\desinstalar.exe"
  ; The shortcut's working folder is the output folder: the install folder.
  CreateShortcut "$SMPROGRAMS\${NOME}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\icon.ico"
  WriteRegStr HKCU "${CHAVE_DESINSTALAR}" "DisplayName" "${NOME}"
  WriteRegStr HKCU "${CHAVE_DESINSTALAR}" "DisplayVersion" "${VERSAO}"
  WriteRegStr HKCU "${CHAVE_DESINSTALAR}" "DisplayIcon" "$INSTDIR\icon.ico"
  WriteRegStr HKCU "${CHAVE_DESINSTALAR}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${CHAVE_DESINSTALAR}" "UninstallString" '"$INSTDIR\desinstalar.exe"'
  WriteRegStr HKCU "${CHAVE_DESINSTALAR}" "QuietUninstallString" '"$INSTDIR\desinstalar.exe" /S'
  WriteRegDWORD HKCU "${CHAVE_DESINSTALAR}" "NoModify" 1
  WriteRegDWORD HKCU "${CHAVE_DESINSTALAR}" "NoRepair" 1
SectionEnd

; Started from the install folder at the end, unless installing silently.
Function .onInstSuccess
  IfSilent fim
  SetOutPath "$INSTDIR"
  Exec '"$INSTDIR\${EXE}"'
  fim:
FunctionEnd

Section "un.Programa"
  SectionIn RO
  !insertmacro EncerrarAgente
  Delete "$INSTDIR\${EXE}"
  Delete "$INSTDIR\icon.ico"
  Delete "$INSTDIR\desinstalar.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${NOME}.lnk"
  DeleteRegValue HKCU "Software\Microsoft\Windows\CurrentVersion\Run" "HalvoraBackupAgent"
  DeleteRegKey HKCU "${CHAVE_DESINSTALAR}"
SectionEnd

; Off unless ticked: the user's settings and log stay for a later install.
Section /o "un.Configurações e registro de atividades"
  RMDir /r "$APPDATA\${NOME}"
SectionEnd
