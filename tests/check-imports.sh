#!/usr/bin/env bash
# Fails when any built .exe imports a DLL that Windows might look for in the exe's own folder.
# Windows resolves load-time imports before the program can restrict its DLL search, and it looks
# for every DLL that is not one of its KnownDLLs in the exe's folder first, where a planted copy
# (a Downloads folder) would be loaded. Allowed, on every Windows from 7 SP1 on:
# - the KnownDLLs of Windows 7 SP1 (HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\KnownDLLs),
#   always mapped from the system folder; later Windows keep them and add others (gdiplus from 10 on,
#   which Windows 7 lacks, so it does not count here).
# Any other DLL is loaded at run time: comctl32 after the search is restricted, from the
# side-by-side store that the manifest names (framework/CommonControls.h), gdiplus, uxtheme and
# shell32 from the system folder (framework/base/SystemLibrary.h, ui/controls/GdiPlus.h).
set -euo pipefail
build="$1"
known_dlls_windows7='KERNEL32|USER32|GDI32|ADVAPI32|OLE32|OLEAUT32|SHELL32|SHLWAPI|MSVCRT|COMDLG32|IMM32|WS2_32|RPCRT4|SECHOST|PSAPI|USP10|LPK|MSCTF|NSI|SETUPAPI|WLDAP32|NORMALIZ|IMAGEHLP|CLBCATQ|URLMON|WININET|IERTUTIL|DIFXAPI'
allowed="^(${known_dlls_windows7})\\.dll\$"
status=0
count=0
while IFS= read -r -d '' exe; do
  count=$((count + 1))
  while read -r dll; do
    if ! grep -Eiq "$allowed" <<<"$dll"; then
      echo "$exe imports $dll"
      status=1
    fi
  done < <(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p')
done < <(find "$build" -name '*.exe' -not -path '*/wineprefix/*' -print0)
if [ "$count" -eq 0 ]; then
  echo "no .exe found under $build"
  exit 1
fi
echo "$count executables checked"
exit $status
