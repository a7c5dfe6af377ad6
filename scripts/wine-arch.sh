# Sourced: picks the Windows build that this machine's Wine can run. The shipped program
# is 32-bit (i686); where the kernel cannot run 32-bit Linux programs (so 32-bit Wine
# cannot start), the tests run the same sources built for x86_64 under 64-bit Wine.
if [ -z "${VELMORA_ARCH:-}" ]; then
  if /usr/lib/wine/wine --version >/dev/null 2>&1; then
    VELMORA_ARCH=i686
  else
    VELMORA_ARCH=x86_64
  fi
fi
case "$VELMORA_ARCH" in
  i686) VELMORA_WINE=/usr/lib/wine/wine; export WINEARCH=win32 ;;
  x86_64) VELMORA_WINE=/usr/lib/wine/wine64; export WINEARCH=win64 ;;
  *) echo "unknown VELMORA_ARCH $VELMORA_ARCH" >&2; return 1 ;;
esac
VELMORA_WINESERVER=/usr/lib/wine/wineserver
export VELMORA_ARCH VELMORA_WINE VELMORA_WINESERVER
