; The per-user setup program of Tarnwick, built by scripts/make-setup (which passes the defines):
;   PROGRAM   the program folder to install (Tarnwick.Exe and the shipped data files)
;   SHIPPED   an include file that installs the shipped data files (SHIPPED_REMOVE removes them)
;   OUTFILE   the setup program to write
;   TARGET    x86-unicode (the shipped 32-bit program) or amd64-unicode (the 64-bit build)
;   ICON      the program's icon
;   SIDE      the welcome and finish pages' picture (164 x 314 BMP, from scripts/make-icons)
; No administrator rights: everything goes to the user's own folders and registry.

Unicode true
Target ${TARGET}
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

; The version is the program's own, read from its version resource.
!getdllversion "${PROGRAM}\Tarnwick.Exe" TW_VER_
!define VERSION "${TW_VER_1}.${TW_VER_2}.${TW_VER_3}.${TW_VER_4}"
!define PUBLISHER "Tarnwick"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tarnwick"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define RUN_VALUE "Tarnwick"
; The class of the hidden application window a running Tarnwick.Exe keeps from its start to
; its end (found with the setup's own FindWindow: no plug-in to carry).
!define APP_WINDOW "TarnwickApplication"

Name "Tarnwick"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Tarnwick"
; An update goes where the installed copy is.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "Tarnwick ${VERSION}"

VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductName" "Tarnwick"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "Tarnwick ${VERSION} Setup"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${PUBLISHER}"

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "Sections.nsh"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
; Tarnwick's own picture on the welcome and finish pages, not the installer tool's.
!define MUI_WELCOMEFINISHPAGE_BITMAP "${SIDE}"
!define MUI_UNWELCOMEFINISHPAGE_BITMAP "${SIDE}"
; The description under the list, so the list is wide enough for every component's name.
!define MUI_COMPONENTSPAGE_SMALLDESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\Tarnwick.Exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start Tarnwick now"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Var WasRunning     ; 1 when a running copy was ended for the update
Var SuggestUsed    ; Suggest.Ini's mark before the update
Var RemoveOwnFiles ; 1 when the uninstall removes the user's own files too

; Ends the Tarnwick running from $INSTDIR the way an installer does: "Installer.Flg" in its
; folder makes it save its lists and end at its next timer tick (6 s), deleting the file. Then
; waits until it is gone. $WasRunning says whether it ran. A copy that does not answer is
; reported; the setup ends rather than replace files under it.
!macro END_RUNNING_COPY un
Function ${un}EndRunningCopy
  StrCpy $WasRunning 0
  IfFileExists "$INSTDIR\Tarnwick.Exe" 0 done
  FindWindow $0 "${APP_WINDOW}"
  StrCmp $0 0 done

ask:
  ClearErrors
  FileOpen $1 "$INSTDIR\Installer.Flg" w
  IfErrors 0 +2
    Abort "Cannot write $INSTDIR\Installer.Flg to end the running Tarnwick."
  FileClose $1
  DetailPrint "Ending the running Tarnwick..."
  ; The running copy deletes the marker when it takes it (within 6 s).
  StrCpy $2 0
  ${DoWhile} ${FileExists} "$INSTDIR\Installer.Flg"
    ${If} $2 >= 100
      ${ExitDo}
    ${EndIf}
    Sleep 200
    IntOp $2 $2 + 1
  ${Loop}
  ${If} ${FileExists} "$INSTDIR\Installer.Flg"
    ; Still there: the Tarnwick that holds the name runs from another folder, or it is busy.
    Delete "$INSTDIR\Installer.Flg"
    ClearErrors
    FileOpen $1 "$INSTDIR\Tarnwick.Exe" a
    ${IfNot} ${Errors}
      FileClose $1
      Goto done  ; nothing runs from this folder
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Tarnwick is running and does not end by itself.$\r$\n$\r$\nEnd it (right-click its icon, $\"Unload$\") and press Retry." /SD IDCANCEL IDRETRY ask
    Abort "Tarnwick is still running from $INSTDIR."
  ${EndIf}
  StrCpy $WasRunning 1

  ; It saves its lists and ends, closing its application window last (a copy in another
  ; folder has one of the same class: then the wait ends after a while).
  StrCpy $2 0
  ${Do}
    FindWindow $0 "${APP_WINDOW}"
    ${If} $0 == 0
    ${OrIf} $2 >= 150
      ${ExitDo}
    ${EndIf}
    Sleep 200
    IntOp $2 $2 + 1
  ${Loop}
  ; And until the program file is free.
  StrCpy $2 0
  ${Do}
    ClearErrors
    FileOpen $1 "$INSTDIR\Tarnwick.Exe" a
    ${IfNot} ${Errors}
      FileClose $1
      ${ExitDo}
    ${EndIf}
    ${If} $2 >= 150
      Abort "Tarnwick did not end: $INSTDIR\Tarnwick.Exe is still in use."
    ${EndIf}
    Sleep 200
    IntOp $2 $2 + 1
  ${Loop}
  DetailPrint "Tarnwick has ended."
done:
FunctionEnd
!macroend
!insertmacro END_RUNNING_COPY ""
!insertmacro END_RUNNING_COPY "un."

Section "Tarnwick (required)" SecProgram
  SectionIn RO
  SetOutPath "$INSTDIR"
  Call EndRunningCopy

  ; The program and the files that ship with it. The user's own files (History.Dat,
  ; Queue.Dat, Replies, downloads, the settings) are not among them and stay as they are.
  ReadINIStr $SuggestUsed "$INSTDIR\Suggest.Ini" "Servers" "Used"
  File "${PROGRAM}\Tarnwick.Exe"
  !include "${SHIPPED}"
  SetOutPath "$INSTDIR"
  CreateDirectory "$INSTDIR\downloads"
  ; The suggestions keep the mark of having been used.
  ${If} $SuggestUsed != ""
    WriteINIStr "$INSTDIR\Suggest.Ini" "Servers" "Used" "$SuggestUsed"
  ${EndIf}

  WriteUninstaller "$INSTDIR\Uninstall.exe"
  CreateShortCut "$SMPROGRAMS\Tarnwick.lnk" "$INSTDIR\Tarnwick.Exe" "" "$INSTDIR\Tarnwick.Exe" 0 \
    SW_SHOWNORMAL "" "Web pages and files by e-mail"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Tarnwick"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Tarnwick.Exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

Section "Start Tarnwick when I sign in" SecSignIn
  WriteRegStr HKCU "${RUN_KEY}" "${RUN_VALUE}" '"$INSTDIR\Tarnwick.Exe" /s'
SectionEnd

Section "-Finish"
  ; Unticked: a value that starts this copy goes; another copy's value stays.
  ${IfNot} ${SectionIsSelected} ${SecSignIn}
    ReadRegStr $0 HKCU "${RUN_KEY}" "${RUN_VALUE}"
    ${If} $0 == '"$INSTDIR\Tarnwick.Exe" /s'
      DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
    ${EndIf}
  ${EndIf}
  ${If} $WasRunning == 1
    DetailPrint "Starting Tarnwick again..."
    Exec '"$INSTDIR\Tarnwick.Exe" /s'
  ${EndIf}
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecProgram} "Tarnwick, its data files and a Start-menu shortcut."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecSignIn} "Tarnwick starts in the notification area when you sign in to Windows."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function .onInit
  ; An update keeps the user's choice: the box starts unticked when the installed copy does not
  ; start at sign-in.
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
    ReadRegStr $1 HKCU "${RUN_KEY}" "${RUN_VALUE}"
    ${If} $1 != '"$INSTDIR\Tarnwick.Exe" /s'
      !insertmacro UnselectSection ${SecSignIn}
    ${EndIf}
  ${EndIf}
FunctionEnd

Section "Uninstall"
  SetOutPath "$TEMP"
  Call un.EndRunningCopy

  StrCpy $RemoveOwnFiles 0
  MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "Also remove your own Tarnwick files?$\r$\n$\r$\nYour history, queue, replies, downloads and settings, and the passwords stored in the Windows Credential Manager.$\r$\n$\r$\nChoose No to keep them for a later installation." /SD IDNO IDNO keep
  StrCpy $RemoveOwnFiles 1
keep:

  ${If} $RemoveOwnFiles == 1
  ${AndIf} ${FileExists} "$INSTDIR\Tarnwick.Exe"
    ; The program removes the passwords it stored; it knows their names.
    ClearErrors
    ExecWait '"$INSTDIR\Tarnwick.Exe" /removepasswords' $0
    ${If} ${Errors}
    ${OrIf} $0 != 0
      MessageBox MB_OK|MB_ICONEXCLAMATION "Some stored passwords of Tarnwick could not be removed. The Windows Credential Manager lists them under $\"Tarnwick:SMTP:$\"." /SD IDOK
    ${EndIf}
  ${EndIf}

  Delete "$INSTDIR\Tarnwick.Exe"
  !include "${SHIPPED_REMOVE}"
  ; What the program writes for itself while it runs.
  Delete "$INSTDIR\DebugLog.Txt"
  Delete "$INSTDIR\SMTP.LOG"
  Delete "$INSTDIR\uudecoder.tmp"
  Delete "$INSTDIR\Friend.Txt"
  Delete "$INSTDIR\Test Message.Txt"
  Delete "$INSTDIR\Installer.Flg"
  Delete "$INSTDIR\AllowDuplicateInstance.Flg"
  Delete "$SMPROGRAMS\Tarnwick.lnk"

  ReadRegStr $0 HKCU "${RUN_KEY}" "${RUN_VALUE}"
  ${If} $0 == '"$INSTDIR\Tarnwick.Exe" /s'
    DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
  ${EndIf}

  ${If} $RemoveOwnFiles == 1
    Delete "$INSTDIR\History.Dat"
    Delete "$INSTDIR\Queue.Dat"
    Delete "$INSTDIR\TARNWICK.INI"
    RMDir /r "$INSTDIR\Replies"
    RMDir /r "$INSTDIR\downloads"
    RMDir /r "$APPDATA\Tarnwick"
  ${Else}
    RMDir "$INSTDIR\downloads"  ; only when empty
  ${EndIf}

  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"  ; only when empty: kept files keep their folder
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
