; Velmora's per-user installer and uninstaller (NSIS 3, Unicode).
;
; scripts/package compiles it once for each architecture:
;   makensis -DARCH=x64|x86 -DVERSION=<version> -DVERSION_QUAD=<a.b.c.d> -DSTAGE=<folder>
;            -DOUTFILE=<setup.exe> [-DSIGN_COMMAND=<program that signs the file it is given>]
;            packaging/velmora.nsi
; STAGE holds the files to install (velmora.exe, velmora.com, "Velmora Help.chm", LICENSE.txt)
; and path-entry.exe, which edits the user's PATH at install and uninstall time and is not
; installed; all of them already signed when the build signs. The version comes from CMakeLists.txt through
; scripts/package.
;
; Command line: /S silent, /D=<folder> (last) the folder, /ADDTOPATH ticks "Add Velmora to my
; PATH", which is otherwise unticked.
;
; Exit codes (installer and uninstaller): 0 done, 1 cancelled, 2 a running Velmora would not
; end (nothing was changed), 3 done except the PATH, which could not be changed (it says why).
; The uninstall entry runs the uninstaller with _?=: see un.onInit.
;
; Needs no administrator: everything goes to the user's own folders and HKCU.

!macro REQUIRE name
  !ifndef ${name}
    !error "scripts/package defines ${name}"
  !endif
!macroend
!insertmacro REQUIRE ARCH
!insertmacro REQUIRE VERSION
!insertmacro REQUIRE VERSION_QUAD
!insertmacro REQUIRE STAGE
!insertmacro REQUIRE OUTFILE

!if "${ARCH}" == "x64"
  Target amd64-unicode
!else if "${ARCH}" == "x86"
  Target x86-unicode
!else
  !error "ARCH must be x64 or x86"
!endif

; The uninstaller is written into the installer, so it is finished while the installer is
; being made: it carries the installer's version resource, whose description is made its own
; (packaging/set-version-strings), and then it is signed when the build signs; scripts/package
; signs the installer itself afterwards.
!uninstfinalize 'python3 "${__FILEDIR__}/set-version-strings" "%1" "FileDescription=Velmora ${VERSION} Uninstaller" "Comments=Removes Velmora."' = 0
!ifdef SIGN_COMMAND
  ; Quoted: the checkout's path may have a blank in it.
  !uninstfinalize '"${SIGN_COMMAND}" "%1"' = 0
!endif

!define PRODUCT "Velmora"
!define PUBLISHER "Tarnwell"
!define SETTINGS_KEY "Software\Tarnwell\Velmora"
!define PUBLISHER_KEY "Software\Tarnwell"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Velmora"
!define ENVIRONMENT_KEY "Environment"
!define PROGRAM "velmora.exe"
!define CONSOLE_PROGRAM "velmora.com"
!define LICENSE "LICENSE.txt"
!define HELP "Velmora Help.chm"
!define UNINSTALLER "uninstall.exe"
; How long a running Velmora may take to end after it was asked to (milliseconds). It shows
; the windows it had hidden first, and a hung target window can hold that up for seconds.
!define END_WAIT_MS 20000
!define PATH_EDITOR "path-entry.exe"
!define EXIT_PATH_NOT_CHANGED 3
!define MOVEFILE_REPLACE_EXISTING 1

Name "${PRODUCT}"
Caption "${PRODUCT} ${VERSION} Setup"
UninstallCaption "${PRODUCT} ${VERSION} Uninstall"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
; An upgrade goes to the folder of the earlier installation.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
SetCompressor /SOLID lzma
; The files carry no dates of their own: a checkout dates them when it is made, so two
; checkouts of one commit would otherwise give two different installers. (This holds for the
; pictures and plug-ins that the pages bring in, too.) Installed files take the install time.
SetDateSave off
ManifestDPIAware true
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION_QUAD}"
VIFileVersion "${VERSION_QUAD}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (C) 2007 ${PUBLISHER}"
; Longer than the uninstaller's "Removes Velmora.", which leaves its longer description room.
VIAddVersionKey /LANG=1033 "Comments" "Installs Velmora for the current user."

!include MUI2.nsh
!include LogicLib.nsh
!include nsDialogs.nsh
!include FileFunc.nsh
!include TextFunc.nsh
!include WinMessages.nsh
!include Sections.nsh

!define MUI_ICON "${__FILEDIR__}\..\resources\art\velmora.ico"
!define MUI_UNICON "${__FILEDIR__}\..\resources\art\velmora.ico"
!define MUI_ABORTWARNING
; Pictures made from the program's own art (resources/art/make-art).
!define MUI_WELCOMEFINISHPAGE_BITMAP "${__FILEDIR__}\..\resources\art\installer-welcome.bmp"
!define MUI_HEADERIMAGE
!define MUI_HEADERIMAGE_BITMAP "${__FILEDIR__}\..\resources\art\installer-header.bmp"
!define MUI_HEADERIMAGE_UNBITMAP "${__FILEDIR__}\..\resources\art\installer-header.bmp"

!define MUI_WELCOMEPAGE_TEXT "Setup will install ${PRODUCT} ${VERSION} for you alone. It needs no administrator rights.$\r$\n$\r$\n${PRODUCT} hides, at one key press (Shift + F12), every window whose title contains a line of your hide list, and shows them again at the next press.$\r$\n$\r$\nIf ${PRODUCT} is running, Setup ends it first: the windows it has hidden come back. Your hide list and settings are kept.$\r$\n$\r$\n$_CLICK"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${STAGE}\${LICENSE}"
!insertmacro MUI_PAGE_DIRECTORY
!define MUI_COMPONENTSPAGE_NODESC
!insertmacro MUI_PAGE_COMPONENTS
; The details stay up until Next: they say whether a running Velmora was ended.
!define MUI_FINISHPAGE_NOAUTOCLOSE
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Start ${PRODUCT}"
!define MUI_FINISHPAGE_RUN_FUNCTION StartInstalledProgram
!insertmacro MUI_PAGE_FINISH

UninstPage custom un.RemovePage un.RemovePageLeave
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

Var RemoveUserData      ; uninstaller: 1 when the user ticked "Also remove my hide list and settings"
Var RemoveUserDataBox

; ---- ending a running Velmora ----------------------------------------------------------------
;
; A running Velmora is known by its controller window (class "TForm2", title "Form2"), which
; ends the program when it gets WM_CLOSE: it saves its settings, removes its tray icon and
; shows again every window it had hidden. Only a Velmora whose program file is the one in
; $INSTDIR is asked, and it is never killed: a forced end would leave its windows hidden.
;
; Leaves "ended" (nothing of ours runs any more, or nothing ran), "none" (nothing ran) or
; "running" (one did not end in time) on the stack.
!macro END_RUNNING_VELMORA un
Function ${un}EndRunningVelmora
  Push $R0  ; window
  Push $R1  ; process id
  Push $R2  ; process handle
  Push $R3  ; image path
  Push $R4  ; scratch
  Push $R5  ; result
  StrCpy $R5 "none"
  StrCpy $R0 0
  ${Do}
    FindWindow $R0 "TForm2" "Form2" 0 $R0
    ${If} $R0 = 0
      ${Break}
    ${EndIf}
    System::Call 'user32::GetWindowThreadProcessId(p R0, *i .R1) i'
    ; SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION
    System::Call 'kernel32::OpenProcess(i 0x00101000, i 0, i R1) p .R2'
    ${If} $R2 P<> 0
      StrCpy $R4 ${NSIS_MAX_STRLEN}
      System::Call 'kernel32::QueryFullProcessImageNameW(p R2, i 0, w .R3, *i R4) i .R4'
      ${If} $R4 <> 0
        ; The same long form for both, whichever form the program was started by; a path
        ; that has none stays as it is.
        System::Call 'kernel32::GetLongPathNameW(w R3, w .R4, i ${NSIS_MAX_STRLEN}) i .R1'
        ${If} $R1 <> 0
          StrCpy $R3 $R4
        ${EndIf}
        System::Call 'kernel32::GetLongPathNameW(w "$INSTDIR\${PROGRAM}", w .R4, i ${NSIS_MAX_STRLEN}) i .R1'
        ${If} $R1 = 0
          StrCpy $R4 "$INSTDIR\${PROGRAM}"
        ${EndIf}
        ${If} $R3 == $R4  ; StrCmp: case-insensitive, as Windows paths are
          DetailPrint "Ending the running ${PRODUCT} ($R3)"
          System::Call 'user32::PostMessageW(p R0, i ${WM_CLOSE}, p 0, p 0)'
          System::Call 'kernel32::WaitForSingleObject(p R2, i ${END_WAIT_MS}) i .R4'
          ${If} $R4 = 0
            StrCpy $R5 "ended"
            StrCpy $R0 0  ; its windows are gone: walk again from the top
          ${Else}
            StrCpy $R5 "running"
          ${EndIf}
        ${EndIf}
      ${EndIf}
      System::Call 'kernel32::CloseHandle(p R2)'
    ${EndIf}
  ${LoopUntil} $R5 == "running"
  StrCpy $R0 $R5
  Pop $R5
  Pop $R4
  Pop $R3
  Pop $R2
  Pop $R1
  Exch $R0
FunctionEnd

; Ends a running Velmora or stops the installation (or removal) here, having changed
; nothing: interactive, the user ends it and retries or cancels; silent, exit code 2.
; Leaves "ended" or "none" on the stack.
Function ${un}EndRunningVelmoraOrStop
  ${Do}
    Call ${un}EndRunningVelmora
    Pop $0
    ${If} $0 != "running"
      ${Break}
    ${EndIf}
    DetailPrint "${PRODUCT} is still running from $INSTDIR and did not end."
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${PRODUCT} is running from$\r$\n$INSTDIR$\r$\nand did not end when asked to.$\r$\n$\r$\nEnd it from its tray icon (right click, Exit), then press Retry." /SD IDCANCEL IDRETRY retry
    SetErrorLevel 2
    Abort "${PRODUCT} is still running: nothing was changed."
    retry:
  ${Loop}
  Push $0
FunctionEnd
!macroend
!insertmacro END_RUNNING_VELMORA ""
!insertmacro END_RUNNING_VELMORA "un."

; ---- the user's PATH ---------------------------------------------------------------------------
;
; The user's own PATH is the value "Path" under HKCU\Environment, its entries separated by ";".
; A PATH is often longer than NSIS's strings (NSIS_MAX_STRLEN), so path-entry.exe, unpacked
; into the plug-in folder, reads and writes it whole: it adds the install folder at the end, or
; removes every entry that names it (case aside, with or without a closing backslash), keeps
; the value's type and every other entry, and tells running programs that the environment
; changed. It prints one line, which goes into the details; when it fails, the user is told and
; the exit code is EXIT_PATH_NOT_CHANGED.
!macro PATH_FUNCTIONS un
; "add" or "remove" on the stack.
Function ${un}EditUserPath
  Exch $0
  Push $1
  Push $2
  InitPluginsDir
  SetOutPath "$PLUGINSDIR"
  File "/oname=$PLUGINSDIR\${PATH_EDITOR}" "${STAGE}\${PATH_EDITOR}"
  nsExec::ExecToStack '"$PLUGINSDIR\${PATH_EDITOR}" $0 "$INSTDIR"'
  Pop $1  ; its exit code, or "error" when it did not start
  Pop $2  ; what it printed
  ${TrimNewLines} $2 $2
  ${If} $1 == "0"
    DetailPrint $2
  ${Else}
    ${If} $1 == "error"
      StrCpy $2 "${PATH_EDITOR} did not start."
    ${EndIf}
    ${If} $0 == "add"
      StrCpy $0 "$INSTDIR was not added to your PATH."
    ${Else}
      StrCpy $0 "$INSTDIR is still in your PATH."
    ${EndIf}
    DetailPrint "$0 $2"
    MessageBox MB_OK|MB_ICONEXCLAMATION "$0$\r$\n$\r$\n$2" /SD IDOK
    SetErrorLevel ${EXIT_PATH_NOT_CHANGED}
  ${EndIf}
  ; Out of the plug-in folder, which goes when the program ends.
  SetOutPath "$TEMP"
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro PATH_FUNCTIONS ""
!insertmacro PATH_FUNCTIONS "un."

; ---- installer ---------------------------------------------------------------------------------

Var WasRunning

Section "${PRODUCT}" SecProgram
  SectionIn RO
  SetShellVarContext current

  ; Before any file is replaced, so that the windows it hid come back.
  Call EndRunningVelmoraOrStop
  Pop $WasRunning

  SetOutPath "$INSTDIR"
  ; An earlier "Path" elsewhere held the hide list: it comes along when this folder has none.
  ReadRegStr $0 HKCU "${SETTINGS_KEY}" "Path"
  ${If} $0 != ""
  ${AndIf} $0 != $INSTDIR
  ${AndIf} ${FileExists} "$0\hidelist.txt"
  ${AndIfNot} ${FileExists} "$INSTDIR\hidelist.txt"
    DetailPrint "Taking the hide list from $0"
    CopyFiles /SILENT "$0\hidelist.txt" "$INSTDIR\hidelist.txt"
  ${EndIf}

  File "/oname=${PROGRAM}" "${STAGE}/${PROGRAM}"
  File "/oname=${CONSOLE_PROGRAM}" "${STAGE}/${CONSOLE_PROGRAM}"
  File "/oname=${HELP}" "${STAGE}/${HELP}"
  File "/oname=${LICENSE}" "${STAGE}/${LICENSE}"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  ; The folder that holds hidelist.txt. The other settings are the program's own: an
  ; upgrade leaves them as they are.
  WriteRegStr HKCU "${SETTINGS_KEY}" "Path" "$INSTDIR"

  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${PROGRAM}" "" "$INSTDIR\${PROGRAM}" 0 \
    SW_SHOWNORMAL "" "Hide windows at one key press"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PROGRAM},0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  ; With _?= (last, unquoted, as NSIS reads it), so that whoever runs them waits for the
  ; removal and gets its exit code: see un.onInit.
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}" _?=$INSTDIR'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S _?=$INSTDIR'
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1

  ; A silent upgrade (a package manager's) leaves Velmora running as it found it.
  ${If} ${Silent}
  ${AndIf} $WasRunning == "ended"
    Call StartInstalledProgram
  ${EndIf}
SectionEnd

; Unticked unless /ADDTOPATH is given: then "velmora /status" works in any new console.
Section /o "Add Velmora to my PATH" SecPath
  Push "add"
  Call EditUserPath
SectionEnd

Function .onInit
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/ADDTOPATH" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecPath}
  ${EndIf}
FunctionEnd

Function StartInstalledProgram
  ; Started from its own folder, so that a relative path in it means what it means when
  ; Windows starts it at logon.
  SetOutPath "$INSTDIR"
  Exec '"$INSTDIR\${PROGRAM}"'
FunctionEnd

; ---- uninstaller -------------------------------------------------------------------------------

; The long form of a path in $R0, or the path itself when it has none (it does not exist).
Function un.LongPath
  Push $R1
  System::Call 'kernel32::GetLongPathNameW(w R0, w .R1, i ${NSIS_MAX_STRLEN}) i .s'
  Exch $R2
  ${If} $R2 <> 0
  ${AndIf} $R2 < ${NSIS_MAX_STRLEN}
    StrCpy $R0 $R1
  ${EndIf}
  Pop $R2
  Pop $R1
FunctionEnd

; 1 in $0 when this is the uninstaller in the install folder itself, else 0 (a copy).
Function un.RunsFromInstallFolder
  Push $R0
  Push $R1
  StrCpy $R0 "$EXEPATH"
  Call un.LongPath
  StrCpy $R1 $R0
  StrCpy $R0 "$INSTDIR\${UNINSTALLER}"
  Call un.LongPath
  StrCpy $0 0
  ${If} $R0 == $R1  ; StrCmp: case-insensitive, as Windows paths are
    StrCpy $0 1
  ${EndIf}
  Pop $R1
  Pop $R0
FunctionEnd

; 1 in $0 when the path in $R0 names the install folder (case aside, with or without a closing
; backslash, in long or short form).
Function un.NamesInstallFolder
  Push $R0
  Push $R1
  StrCpy $R1 $R0 1 -1
  ${If} $R1 == "\"
    StrCpy $R0 $R0 -1
  ${EndIf}
  Call un.LongPath
  StrCpy $R1 $R0
  StrCpy $R0 $INSTDIR
  StrCpy $0 $R0 1 -1
  ${If} $0 == "\"
    StrCpy $R0 $R0 -1
  ${EndIf}
  Call un.LongPath
  StrCpy $0 0
  ${If} $R1 == $R0  ; StrCmp: case-insensitive
  ${AndIf} $R1 != ""
    StrCpy $0 1
  ${EndIf}
  Pop $R1
  Pop $R0
FunctionEnd

; Started in place (the uninstall entry passes _?=$INSTDIR, which keeps NSIS from copying the
; uninstaller to %TEMP% and returning at once), the uninstaller could not delete its own file.
; So it copies itself to a folder of its own in %TEMP%, runs the copy with the same switches and
; _?=$INSTDIR, waits for it, and ends with its exit code: whoever started it (winget, Installed
; apps) waits for the removal and learns how it went. The copy does the work; it moves this
; running file out of the install folder (Windows lets a running program's file be renamed, not
; deleted), so that the folder can go. What stays in %TEMP% is this file.
Function un.onInit
  StrCpy $RemoveUserData 0
  Call un.RunsFromInstallFolder
  ${If} $0 = 1
    GetTempFileName $1
    Delete $1
    CreateDirectory $1
    System::Call 'kernel32::CopyFileW(w "$EXEPATH", w "$1\${UNINSTALLER}", i 1) i .r2'
    ${If} $2 <> 0
      ${GetParameters} $3  ; NSIS has taken _?= off already
      ; The copy's window may come to the front, as this process's would have (ASFW_ANY).
      System::Call 'user32::AllowSetForegroundWindow(i -1)'
      ClearErrors
      ExecWait '"$1\${UNINSTALLER}" $3 _?=$INSTDIR' $4
      ${IfNot} ${Errors}
        Delete "$1\${UNINSTALLER}"
        RMDir $1
        SetErrorLevel $4
        Quit
      ${EndIf}
    ${EndIf}
    ; No copy: the work is done here, and this file and the folder stay.
    RMDir /r $1
  ${EndIf}
FunctionEnd

Function un.RemovePage
  !insertmacro MUI_HEADER_TEXT "Uninstall ${PRODUCT}" "Remove ${PRODUCT} from this computer."
  nsDialogs::Create 1018
  Pop $0
  ${If} $0 == error
    Abort
  ${EndIf}
  ${NSD_CreateLabel} 0 0 100% 24u "${PRODUCT} will be removed from the following folder. If it is running, it is ended first and the windows it has hidden come back."
  Pop $0
  ${NSD_CreateText} 0 28u 100% 12u "$INSTDIR"
  Pop $0
  SendMessage $0 ${EM_SETREADONLY} 1 0
  ${NSD_CreateCheckbox} 0 52u 100% 12u "Also remove my hide list and settings"
  Pop $RemoveUserDataBox
  ${If} $RemoveUserData = 1
    ${NSD_Check} $RemoveUserDataBox
  ${EndIf}
  ${NSD_CreateLabel} 12u 66u -12u 30u "Without this, hidelist.txt stays in the folder above and your hot keys and options stay in the registry, ready for the next installation."
  Pop $0
  GetDlgItem $0 $HWNDPARENT 1
  SendMessage $0 ${WM_SETTEXT} 0 "STR:$(^UninstallBtn)"
  nsDialogs::Show
FunctionEnd

Function un.RemovePageLeave
  ${NSD_GetState} $RemoveUserDataBox $0
  ${If} $0 = ${BST_CHECKED}
    StrCpy $RemoveUserData 1
  ${Else}
    StrCpy $RemoveUserData 0
  ${EndIf}
FunctionEnd

Var OwnUninstallEntry   ; 1 when the uninstall entry is this installation's
Var OwnSettingsPath     ; 1 when the settings' "Path" names this folder

Section "Uninstall"
  SetShellVarContext current
  Call un.EndRunningVelmoraOrStop
  Pop $0

  ; Another installation in another folder may have written both since: then they are its own.
  ReadRegStr $R0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  Call un.NamesInstallFolder
  StrCpy $OwnUninstallEntry $0
  ReadRegStr $R0 HKCU "${SETTINGS_KEY}" "Path"
  Call un.NamesInstallFolder
  StrCpy $OwnSettingsPath $0

  Delete "$INSTDIR\${PROGRAM}"
  Delete "$INSTDIR\${CONSOLE_PROGRAM}"
  Delete "$INSTDIR\${HELP}"
  Delete "$INSTDIR\${LICENSE}"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"

  ; "Start with Windows" is removed only when it starts this program; another copy of
  ; Velmora elsewhere keeps its own.
  ReadRegStr $0 HKCU "${RUN_KEY}" "Velmora"
  StrCpy $1 $0 1
  ${If} $1 == '"'
    StrCpy $0 $0 "" 1
    StrCpy $1 $0 1 -1
    ${If} $1 == '"'
      StrCpy $0 $0 -1
    ${EndIf}
  ${EndIf}
  ${If} $0 == "$INSTDIR\${PROGRAM}"  ; StrCmp: case-insensitive
    DeleteRegValue HKCU "${RUN_KEY}" "Velmora"
  ${EndIf}

  Push "remove"
  Call un.EditUserPath

  ${If} $OwnSettingsPath = 1
    DeleteRegValue HKCU "${SETTINGS_KEY}" "Path"
  ${EndIf}
  ${If} $RemoveUserData = 1
    Delete "$INSTDIR\hidelist.txt"
    Delete "$INSTDIR\hidelist.txt.new"
    DeleteRegKey HKCU "${SETTINGS_KEY}"
  ${Else}
    DeleteRegKey /ifempty HKCU "${SETTINGS_KEY}"
  ${EndIf}
  DeleteRegKey /ifempty HKCU "${PUBLISHER_KEY}"

  Delete "$INSTDIR\${UNINSTALLER}"
  Call un.RunsFromInstallFolder
  ${If} $0 = 0
  ${AndIf} ${FileExists} "$INSTDIR\${UNINSTALLER}"
    ; The uninstaller that started this copy runs from there, waiting for it: its file can be
    ; moved, though not deleted, and goes beside this copy.
    System::Call 'kernel32::MoveFileExW(w "$INSTDIR\${UNINSTALLER}", w "$EXEDIR\started-${UNINSTALLER}", i ${MOVEFILE_REPLACE_EXISTING}) i .r0'
    ${If} $0 = 0
      DetailPrint "$INSTDIR\${UNINSTALLER} could not be removed."
    ${EndIf}
  ${EndIf}
  SetOutPath "$TEMP"  ; a process's current folder cannot be removed
  RMDir "$INSTDIR"  ; only when empty: a kept hide list keeps the folder
  ; Last, so that whoever waits for the entry to go knows that everything else is done.
  ${If} $OwnUninstallEntry = 1
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ${EndIf}
SectionEnd
