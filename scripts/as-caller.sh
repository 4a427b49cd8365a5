# Sourced by the set-up scripts. `as_caller CMD...` runs a command as the
# user who called the script: under sudo that is the user behind sudo, so
# the build folder, the page's modules and the program's data stay theirs.
as_caller() {
  if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
    sudo -u "$SUDO_USER" -H \
      --preserve-env=DISPLAY,WAYLAND_DISPLAY,XAUTHORITY,XDG_RUNTIME_DIR,DBUS_SESSION_BUS_ADDRESS,XDG_SESSION_TYPE \
      "$@"
  else
    "$@"
  fi
}
