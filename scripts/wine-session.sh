# Sourced by scripts/run and scripts/test after scripts/wine-arch.sh: a Wine prefix and an
# X display for this run.
# Everything started here is remembered by pid and ended by wine_session_end.

wine_session_xvfb_pid=""

# Starts a private Xvfb on a display the server picks itself, and exports DISPLAY.
wine_session_start_xvfb() {
  local fdfile
  fdfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
  wine_session_xvfb_pid=$!
  local i
  for i in $(seq 1 100); do
    if [ -s "$fdfile" ]; then break; fi
    if ! kill -0 "$wine_session_xvfb_pid" 2>/dev/null; then
      echo "Xvfb did not start" >&2; return 1
    fi
    sleep 0.1
  done
  [ -s "$fdfile" ] || { echo "Xvfb gave no display" >&2; return 1; }
  export DISPLAY=":$(head -n1 "$fdfile")"
  rm -f "$fdfile"
}

# Creates (or reuses) the prefix in $WINEPREFIX. Mono and Gecko are not wanted: their
# install dialogs would wait for a user.
wine_session_prefix() {
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    "$VELMORA_WINE" wineboot -i >/dev/null 2>&1
    "$VELMORA_WINESERVER" -w
  fi
}

# Without a window manager Wine waits for one at every show and hide of a managed window.
wine_session_unmanaged() {
  "$VELMORA_WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
  "$VELMORA_WINESERVER" -w
}

# One audio output device for the tests, on machines without a sound card: Wine's ALSA driver
# then finds a default device that discards its sound. Only this run's processes see it.
wine_session_null_audio() {
  export ALSA_CONFIG_PATH="$root/scripts/alsa-null.conf"
}

wine_session_end() {
  if [ -n "${WINEPREFIX:-}" ]; then "$VELMORA_WINESERVER" -k >/dev/null 2>&1 || true; fi
  if [ -n "$wine_session_xvfb_pid" ]; then
    kill "$wine_session_xvfb_pid" 2>/dev/null || true
    wait "$wine_session_xvfb_pid" 2>/dev/null || true
    wine_session_xvfb_pid=""
  fi
}
