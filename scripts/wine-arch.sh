# Sourced: picks the Windows build that the tests run under Wine. The x64 build runs under
# 64-bit Wine on every machine; the i686 build is built and checked statically, because
# 32-bit Wine does not start on every machine these tests run on. VELMORA_ARCH=i686 runs the
# tests against the i686 build where 32-bit Wine works.
VELMORA_ARCH=${VELMORA_ARCH:-x86_64}
case "$VELMORA_ARCH" in
  i686) VELMORA_WINE=/usr/lib/wine/wine; export WINEARCH=win32 ;;
  x86_64) VELMORA_WINE=/usr/lib/wine/wine64; export WINEARCH=win64 ;;
  *) echo "unknown VELMORA_ARCH $VELMORA_ARCH" >&2; return 1 ;;
esac
VELMORA_WINESERVER=/usr/lib/wine/wineserver
export VELMORA_ARCH VELMORA_WINE VELMORA_WINESERVER
