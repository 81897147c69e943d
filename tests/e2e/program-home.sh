# Sourced by the end-to-end scripts: a private copy of the program's folder
# for one run, and the settings that keep the run inside it.
# prepare_home <program's folder> <home> <window log>
#   copies the folder without the executable and build files (the database
#   and its files) into <home>, and points the program there: its home, the
#   players' log, the window log, its configuration (and the autostart entry
#   the settings may write), and no server (the network checks fail at once
#   on a closed local port).
prepare_home() {
  for entry in "$1"/*; do
    case $(basename "$entry") in
      kovenal|CMakeFiles|*.cmake|*_autogen) ;;
      *) cp -R "$entry" "$2/" ;;
    esac
  done
  export KOVENAL_HOME="$2"
  export KOVENAL_AUDIO_LOG="$2/audio.log"
  export KOVENAL_WINDOW_LOG="$3"
  export XDG_CONFIG_HOME="$2/config"
  export KOVENAL_SERVER_HOST=127.0.0.1
  export KOVENAL_SERVER_PORT=9
}
