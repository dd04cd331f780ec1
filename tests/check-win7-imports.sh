#!/usr/bin/env bash
# Fails when the program imports a function Windows 7 SP1 lacks: the loader would refuse to start it
# there ("无法定位程序输入点"). Such functions are looked up at run time instead (ui/controls/Dpi.h,
# framework/base/SystemLibrary.h). The list names the newer functions within the program's reach: those
# it uses through a lookup, and their near kin in the same headers.
set -euo pipefail
exe="$1"
newer=(
  # Windows 10 (1607 and later): per-window DPI
  USER32.dll!GetDpiForWindow USER32.dll!AdjustWindowRectExForDpi USER32.dll!GetSystemMetricsForDpi
  USER32.dll!SystemParametersInfoForDpi USER32.dll!GetDpiForSystem USER32.dll!EnableNonClientDpiScaling
  USER32.dll!SetThreadDpiAwarenessContext USER32.dll!GetThreadDpiAwarenessContext
  USER32.dll!GetWindowDpiAwarenessContext USER32.dll!SetProcessDpiAwarenessContext
  USER32.dll!GetAwarenessFromDpiAwarenessContext USER32.dll!AreDpiAwarenessContextsEqual
  USER32.dll!LogicalToPhysicalPointForPerMonitorDPI USER32.dll!PhysicalToLogicalPointForPerMonitorDPI
  KERNEL32.dll!SetThreadDescription KERNEL32.dll!GetThreadDescription
  # Windows 8 and 8.1 (or 7 with KB2533623 for the DLL directories)
  KERNEL32.dll!SetDefaultDllDirectories KERNEL32.dll!AddDllDirectory KERNEL32.dll!RemoveDllDirectory
  KERNEL32.dll!GetSystemTimePreciseAsFileTime KERNEL32.dll!CreateFile2 KERNEL32.dll!CopyFile2
  KERNEL32.dll!GetCurrentThreadStackLimits KERNEL32.dll!WaitOnAddress KERNEL32.dll!WakeByAddressSingle
  KERNEL32.dll!WakeByAddressAll KERNEL32.dll!GetOverlappedResultEx
  USER32.dll!EnableMouseInPointer USER32.dll!GetPointerInfo USER32.dll!GetPointerType
)
imports="$(x86_64-w64-mingw32-objdump -p "$exe" | awk '
  /DLL Name:/ { dll = toupper($3); next }
  dll && NF == 3 && $1 ~ /^[0-9a-f]+$/ && $2 ~ /^[0-9]+$/ { print dll "!" $3 }')"
if [ -z "$imports" ]; then
  echo "no imports read from $exe"
  exit 1
fi
status=0
for f in "${newer[@]}"; do
  if grep -qixF "$f" <<<"$imports"; then
    echo "$exe imports $f, which Windows 7 SP1 lacks"
    status=1
  fi
done
# Windows 8's own DLLs: shcore (GetDpiForMonitor) and the api-ms-win-* sets.
if grep -Eiq '^(SHCORE|API-MS-WIN-[^!]*|EXT-MS-WIN-[^!]*)\.DLL!' <<<"$imports"; then
  grep -Ei '^(SHCORE|API-MS-WIN-|EXT-MS-WIN-)' <<<"$imports" | sed "s|^|$exe imports |"
  status=1
fi
# A subsystem version above 6.1 makes Windows 7 refuse the file outright.
read -r major minor < <(x86_64-w64-mingw32-objdump -p "$exe" |
  awk '/MajorSubsystemVersion/ { a = $2 } /MinorSubsystemVersion/ { b = $2 } END { print a, b }')
if ((major > 6 || (major == 6 && minor > 1))); then
  echo "$exe needs subsystem $major.$minor, above Windows 7's 6.1"
  status=1
fi
[ $status -eq 0 ] && echo "$(wc -l <<<"$imports") imports of $exe checked: none newer than Windows 7 SP1"
exit $status
