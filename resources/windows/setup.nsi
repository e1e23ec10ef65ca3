; The one file a user downloads and double-clicks, Mirabo-Setup-<version>.exe, built by
; scripts/setup-windows.sh with makensis. It shows no pages of its own: it unpacks the folder to
; ship, with the Load.ini given at build time, into RUZuroRuzazaDir of a temporary folder,
; starts the installer there and waits for it; the temporary folder is removed when it ends.
;
; Defined by the build script (makensis -D...): SHIP_DIR, LOAD_INI, OUT_FILE, ICON, VERSION
; (four numbers), PRODUCT, COMPANY, DESCRIPTION, COPYRIGHT.

Unicode true
; A 64-bit setup for the 64-bit program (and no 32-bit layer needed to run it).
Target amd64-unicode
SetCompressor /SOLID lzma
; The installer asks for no more rights than the user has; it installs for this user.
RequestExecutionLevel user
SilentInstall silent
AutoCloseWindow true

Name "${PRODUCT}"
OutFile "${OUT_FILE}"
Icon "${ICON}"

VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${COMPANY}"
VIAddVersionKey "FileDescription" "${DESCRIPTION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "${COPYRIGHT}"

Section
  ; $PLUGINSDIR is a fresh folder below the user's TEMP that the setup deletes when it exits.
  InitPluginsDir
  SetOutPath "$PLUGINSDIR\RUZuroRuzazaDir"
  File /r "${SHIP_DIR}/*"
  File "/oname=Load.ini" "${LOAD_INI}"
  ; Install mode: no TLClient.exe beside the updater's folder.
  ExecWait '"$PLUGINSDIR\RUZuroRuzazaDir\RUZuroRuzaza.exe"' $0
  ; Out of the temporary folder, so that it can be removed.
  SetOutPath "$TEMP"
  SetErrorLevel $0
SectionEnd
