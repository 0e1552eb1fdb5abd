# shellcheck shell=bash
# The desktop, the operator and the client of an end-to-end run: sourced by
# each case and by the run command's demo. Needs BUILD_DIR (the build tree)
# and SHOTS (where screenshots go). Everything started here is stopped by
# e2e_cleanup, which the sourcing script runs on exit.

source "$(dirname "${BASH_SOURCE[0]}")/../../tools/operator/start.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../../tools/player/player.sh"

E2E_PIDS=()
E2E_DIR=$(mktemp -d "${TMPDIR:-/tmp}/vexlin-e2e.XXXXXX")
export QT_QPA_PLATFORM=xcb

e2e_log() { printf '%s\n' "$*" >&2; }
e2e_fail() {
  e2e_log "FAIL: $*"
  e2e_screenshot failure || true
  if [ -s "${E2E_FOLDER:-}/client.out" ]; then
    e2e_log "the client's output, last lines:"
    tail -n 40 "$E2E_FOLDER/client.out" >&2
  fi
  if [ -s "${E2E_REQUESTS:-}" ]; then
    e2e_log "the operator's last requests:"
    tail -n 5 "$E2E_REQUESTS" >&2
  fi
  # Where a client that is still running stands, when a debugger is at hand.
  if command -v gdb >/dev/null && [ -n "${E2E_CLIENT:-}" ] && kill -0 "$E2E_CLIENT" 2>/dev/null; then
    e2e_log "the client's threads:"
    gdb -p "$E2E_CLIENT" -batch -ex 'thread apply all bt 12' 2>/dev/null | grep -E '^(Thread|#)' >&2
  fi
  exit 1
}

# Waits up to $1 seconds for the command that follows to succeed.
e2e_wait() {
  local seconds=$1
  shift
  local end=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    ((SECONDS < end)) || return 1
    sleep 0.2
  done
}

# An X server of the run's own with a window manager and its tray;
# E2E_DISPLAY_PID is the X server's process.
e2e_start_desktop() {
  local size="${1:-1920x1080}"
  rm -f "$E2E_DIR/display"
  Xvfb -displayfd 1 -screen 0 "${size}x24" -nolisten tcp >"$E2E_DIR/display" 2>/dev/null &
  E2E_DISPLAY_PID=$!
  E2E_PIDS+=("$E2E_DISPLAY_PID")
  e2e_wait 10 test -s "$E2E_DIR/display" || e2e_fail "Xvfb did not start"
  DISPLAY=":$(head -n1 "$E2E_DIR/display")"
  export DISPLAY
  icewm >"$E2E_DIR/icewm.log" 2>&1 &
  E2E_PIDS+=($!)
  e2e_wait 10 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q window' ||
    e2e_fail "the window manager did not start"
  # The tray takes its place in the task bar once the manager is up.
  sleep 1
}

# vexlin-operator on an ephemeral port, with its request log; the client's
# hosts point at it.
e2e_start_operator() { e2e_operator_by operator_start "$@"; }
# The same over HTTPS, the client trusting the build's test authority as the
# run command sets it up (tools/operator/start.sh).
e2e_start_operator_https() { e2e_operator_by operator_start_https "$@"; }
e2e_operator_by() {
  local start=$1 started=0
  shift
  "$start" "$BUILD_DIR" "$E2E_DIR" "$@" || started=$?
  E2E_PIDS+=("$OPERATOR_PID")
  if [ "$started" != 0 ]; then
    local how status=0
    how="no address in 30 s: $(ps -o stat=,wchan:32=,args= -p "$OPERATOR_PID")"
    operator_running || { wait "$OPERATOR_PID" || status=$?; how="it ended with $status"; }
    e2e_fail "the operator did not start ($how): $(tail -n 5 "$E2E_DIR/operator.out" 2>&1)"
  fi
  E2E_REQUESTS=$OPERATOR_REQUESTS
  # shellcheck disable=SC2034  # for the scripts that source this file
  E2E_OPERATOR=$OPERATOR_URL
}

# The requests the operator saw whose target starts with $1.
e2e_requests() { e2e_requests_in "$E2E_REQUESTS" "$1"; }
# The requests in the log $1 (a JSON line each) whose target starts with $2.
e2e_requests_in() { grep -c "\"target\":\"$2" "$1" || true; }

# A fresh working folder with a copy of the client (an update renames the
# executable); the web profile lives in it too.
e2e_new_folder() {
  E2E_FOLDER="$E2E_DIR/client-$1"
  mkdir -p "$E2E_FOLDER/data"
  cp "$BUILD_DIR/src/app/vexlin" "$E2E_FOLDER/vexlin"
  export XDG_DATA_HOME="$E2E_FOLDER/data"
}

# Every process of the client and its web engine carries VEXLIN_E2E_RUN,
# setup program and restarts included, so that none can be left behind unseen.
e2e_start_client() {
  (cd "$E2E_FOLDER" && VEXLIN_E2E_RUN="$E2E_DIR" exec ./vexlin >>"$E2E_FOLDER/client.out" 2>&1) &
  E2E_CLIENT=$!
}

# The exit code of the client started last, once it ended (within $1 s).
e2e_client_exit_code() {
  local seconds="${1:-30}"
  local end=$((SECONDS + seconds))
  while kill -0 "$E2E_CLIENT" 2>/dev/null; do
    ((SECONDS < end)) || return 124
    sleep 0.2
  done
  wait "$E2E_CLIENT"
}

# The running clients of this run, one pid a line.
e2e_clients() {
  local pid
  for pid in $(e2e_leftovers); do
    [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = vexlin ] && echo "$pid"
  done
  return 0
}

# Mapped windows whose WM_CLASS class is $1, one id a line.
e2e_windows() { xdotool search --onlyvisible --classname "^$1\$" 2>/dev/null; }
# The game window. A search that meets a window being destroyed (the client
# destroys its start-up windows as the game starts) finds nothing: it is
# tried again for a second before the answer is none.
e2e_game_window() {
  local id try
  for try in 1 2 3 4 5; do
    id=$(xdotool search --classname '^VexlinGameWndClass_XC[0-9][0-9]*$' 2>/dev/null | head -n1) || true
    [ -z "$id" ] || break
    [ "$try" = 5 ] || sleep 0.2
  done
  echo "$id"
  [ -n "$id" ]
}
e2e_unmapped() { ! e2e_mapped "$1"; }
e2e_mapped() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
# The size of the window $1, "WIDTHxHEIGHT"; a window gone meanwhile (the
# client destroys its start-up windows as the game starts) has none: "x".
e2e_size() {
  { xwininfo -id "$1" 2>/dev/null || true; } | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'
}

# The chat's window of the running client, if it shows.
e2e_chat_window() {
  xdotool search --all --onlyvisible --pid "$E2E_CLIENT" --name '正在和您通话$' 2>/dev/null | head -n1
}
e2e_chat_shown() { [ -n "$(e2e_chat_window)" ]; }

# The client's log in the folder $1 (the run's folder by default), as text.
e2e_client_log() { iconv -f GBK -t UTF-8 "${1:-$E2E_FOLDER}/Vexlin.log" | tr -d '\r'; }

# The client's tray icons: small mapped windows of its class embedded by the
# window manager's tray, one id a line.
e2e_tray_icon_windows() {
  for id in $(xdotool search --classname '^vexlin$' 2>/dev/null); do
    local width
    width=$(e2e_size "$id" | cut -dx -f1)
    if e2e_mapped "$id" && [ -n "$width" ] && [ "$width" -le 64 ]; then
      echo "$id"
    fi
  done
}
e2e_tray_icons() { e2e_tray_icon_windows | wc -l; }

# Predicates for e2e_wait, which runs them again and again.
e2e_tray_count_is() { [ "$(e2e_tray_icons)" = "$1" ]; }
e2e_requests_at_least() { [ "$(e2e_requests "$1")" -ge "$2" ]; }

# Waits for the game page to be asked for, and a moment for it to draw.
e2e_expect_game_page() {
  e2e_wait 20 e2e_requests_at_least /game/GameLogin.php 1 || e2e_fail "the game page was not loaded"
  sleep 1
}
e2e_no_leftovers() { [ -z "$(e2e_leftovers)" ]; }

e2e_screenshot() {
  mkdir -p "$SHOTS"
  import -window root "$SHOTS/${E2E_CASE:-run}-$1.png" 2>/dev/null
  e2e_log "screenshot: $SHOTS/${E2E_CASE:-run}-$1.png"
}

# The client's mapped window of the size $1 (WIDTHxHEIGHT), if there is one.
e2e_window_of_size() {
  local id
  for id in $(e2e_windows vexlin); do
    [ "$(e2e_size "$id")" = "$1" ] && echo "$id" && return 0
  done
  return 1
}

# The update picture's window.
e2e_update_window() { e2e_window_of_size 636x142; }

# Whether the screenshot $1 shows the update picture where its window stands:
# the picture's many colours, not an empty frame or the bare desktop.
e2e_shows_update_picture() {
  local id area colours
  id=$(e2e_update_window) || return 1
  area=$(xwininfo -id "$id" |
    awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print "636x142+" x "+" y}')
  colours=$(convert "$1" -crop "$area" +repage -format %k info: 2>/dev/null) || return 1
  [ "${colours:-0}" -ge 100 ]
}

# Takes the screenshot $1 once the update picture is on the screen, within
# $2 seconds (the operator holds the version check meanwhile: see
# --check-delay); fails the run if it never is.
e2e_screenshot_update_picture() {
  local shot="$SHOTS/${E2E_CASE:-run}-$1.png" end=$((SECONDS + $2))
  mkdir -p "$SHOTS"
  e2e_wait "$2" e2e_update_window || e2e_fail "no update window"
  until import -window root "$shot" 2>/dev/null && e2e_shows_update_picture "$shot"; do
    ((SECONDS < end)) || e2e_fail "the update picture is not on the screen: $shot"
    sleep 0.1
  done
  e2e_log "screenshot: $shot"
}

# Processes of this run still alive: the client, its web engine, its setup.
e2e_leftovers() {
  grep -l -z "VEXLIN_E2E_RUN=$E2E_DIR" /proc/[0-9]*/environ 2>/dev/null |
    sed 's|/proc/\([0-9]*\)/environ|\1|' || true
}

e2e_cleanup() {
  local leftover
  for leftover in $(e2e_leftovers); do kill -9 "$leftover" 2>/dev/null || true; done
  for pid in "${E2E_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$E2E_DIR"
}

# The work area's size, as the window manager announces it.
e2e_work_area_size() { xprop -root _NET_WORKAREA | awk -F'[=,]' '{gsub(/ /, ""); print $4 "x" $5}'; }

# The start-up picture and its login layer, both mapped.
e2e_login_shown() { [ "$(e2e_windows vexlin | while read -r id; do e2e_size "$id"; done | grep -c '^1010x643$')" -ge 2 ]; }

# The login layer: the start-up window that has an owner.
e2e_layer() {
  local id
  for id in $(e2e_windows vexlin); do
    xprop -id "$id" WM_TRANSIENT_FOR | grep -q 'window id' && [ "$(e2e_size "$id")" = 1010x643 ] &&
      echo "$id" && return 0
  done
  return 1
}

# Logs in on the operator's page in the layer as the player would: the
# account field, Tab, the password, "记住我" when $1 is "remember", Enter.
e2e_login_by_page() {
  local layer
  layer=$(e2e_layer) || e2e_fail "no login layer"
  xdotool mousemove --window "$layer" 653 275 click 1
  sleep 0.3
  xdotool type --delay 30 player
  xdotool key Tab
  xdotool type --delay 30 tidewake
  if [ "${1:-}" = remember ]; then
    xdotool mousemove --window "$layer" 535 367 click 1
    sleep 0.3
  fi
  xdotool key Return
}

# With the login remembered, the page offers one button to enter the game.
e2e_login_remembered() {
  local layer
  layer=$(e2e_layer) || e2e_fail "no login layer"
  xdotool mousemove --window "$layer" 632 399 click 1
}

# Starts the client, waits for its login screen and logs in there (with
# "remember" given, remembered), up to the game window at the work area's size.
e2e_enter_game_by_page() {
  e2e_start_client
  e2e_wait 30 e2e_login_shown || e2e_fail "no login screen"
  sleep 1
  e2e_screenshot login
  e2e_login_by_page "${1:-}"
  e2e_wait 30 e2e_game_shown || e2e_fail "the game window did not map at the work area's size"
}

# The game window of the running client, once mapped at the work area's size.
e2e_game_shown() {
  local game
  game=$(e2e_game_window) && e2e_mapped "$game" && [ "$(e2e_size "$game")" = "$(e2e_work_area_size)" ]
}

# Clicks the game window's exit button.
e2e_click_exit() {
  local game
  game=$(e2e_game_window)
  xdotool mousemove --window "$game" "$(($(e2e_size "$game" | cut -dx -f1) - 21))" 19 click 1
}

# Clicks the game window's exit button and answers the question with `y`es.
e2e_exit_by_button() {
  local box
  e2e_click_exit
  e2e_wait 10 xdotool search --onlyvisible --name '^提示$' || e2e_fail "no exit question"
  box=$(xdotool search --onlyvisible --name '^提示$' | head -n1)
  e2e_screenshot exit-question
  xdotool windowactivate --sync "$box" key y
}

# Whether the quick links of the game window change over 1.5 s: the service
# button blinks.
e2e_service_blinks() {
  local game sums
  game=$(e2e_game_window)
  sums=$(for _ in 1 2 3 4 5 6; do
    import -window "$game" -crop 760x22+960+8 +repage png:- 2>/dev/null | md5sum
    sleep 0.25
  done | sort -u | wc -l)
  [ "$sums" -ge 2 ]
}

# The client started last ends with 0, and nothing of it is left.
e2e_expect_clean_exit() {
  e2e_expect_exit_0 30 "the client"
  e2e_expect_nothing_left
}

# The client in the folder $1, offered 1.0.0.7, fetched the key statement and
# the signed release (never the manifest of clients built before the key
# statements) and ended with 0 for it; the setup put the client back under its
# name and started it, and the one-time token, exchanged once, logged it in.
# $2 counts the requests of the resource host (e2e_requests by default: the
# operator's own).
e2e_expect_update_installed() {
  local folder=$1 requests=${2:-e2e_requests}
  e2e_expect_exit_0 60 "the updating client"
  [ "$("$requests" /tavro/KobSetup.exe?version=1.0.0.7)" = 1 ] || e2e_fail "no setup download"
  [ "$("$requests" /tavro/KobSetup.keys?version=1.0.0.7)" = 1 ] || e2e_fail "no key statement download"
  [ "$("$requests" /tavro/KobSetup.release?version=1.0.0.7)" = 1 ] || e2e_fail "no manifest download"
  [ "$("$requests" /tavro/KobSetup.manifest)" = 0 ] || e2e_fail "the old clients' manifest was asked for"
  [ "$("$requests" /tavro/KobSetup.name?version=1.0.0.7)" = 1 ] || e2e_fail "the setup's name was not asked for"
  e2e_expect_setup_ran "$folder"
}

# The setup the client in the folder $1 downloaded and ended for put it back
# under its name and started it, and the one-time token, exchanged once,
# logged it in.
e2e_expect_setup_ran() {
  local folder=$1
  [ -x "$folder/KobSetup.exe" ] || e2e_fail "no executable setup program in $folder"
  e2e_wait 60 e2e_game_shown || e2e_fail "no automatic login after the update"
  e2e_expect_game_page
  e2e_screenshot after-update
  [ -x "$folder/vexlin" ] || e2e_fail "the client is not back under its own name"
  [ -z "$(find "$folder" -maxdepth 1 -name 'vexlin?*')" ] || e2e_fail "the backup is still there"
  [ ! -e "$folder/update.backup" ] || e2e_fail "update.backup is still there"
  [ "$(e2e_requests /LoginGetAuthStr.php)" = 1 ] || e2e_fail "not one token exchange"
  ! grep -q Auth_CreateBy "$folder/setup.ini" || e2e_fail "the token is still in setup.ini"
}

# The client started last ends with 0 within $1 s; $2 names it in the failure.
e2e_expect_exit_0() {
  local code=0
  e2e_client_exit_code "$1" || code=$?
  [ "$code" = 0 ] || e2e_fail "$2 ended with $code"
}

# Closes the start-up screen by the login layer's close button.
e2e_close_login() {
  local layer
  layer=$(e2e_layer) || e2e_fail "no login layer"
  xdotool mousemove --window "$layer" 918 79 click 1
}

# Nothing of the run's clients left, and no tray icon.
e2e_expect_nothing_left() {
  e2e_wait 10 e2e_tray_count_is 0 || e2e_fail "the tray icon stayed"
  e2e_wait 10 e2e_no_leftovers || e2e_fail "left behind: $(e2e_leftovers)"
}

# The package as dpkg would install it: built by CPack from the build tree and
# unpacked, owned by root, into $E2E_DIR/root; sets E2E_ROOT.
e2e_unpack_package() {
  local deb
  VEXLIN_TEST_PACKAGE=1 cpack --config "$BUILD_DIR/CPackConfig.cmake" -G DEB -B "$E2E_DIR/deb" \
    >"$E2E_DIR/cpack.out" 2>&1 ||
    e2e_fail "cpack failed: $(tail -n 5 "$E2E_DIR/cpack.out")"
  deb=$(find "$E2E_DIR/deb" -maxdepth 1 -name 'vexlin_*.deb' | head -n 1)
  [ -n "$deb" ] || e2e_fail "cpack made no package"
  E2E_ROOT="$E2E_DIR/root"
  install -d -m 0755 "$E2E_ROOT"
  dpkg -x "$deb" "$E2E_ROOT" || e2e_fail "dpkg -x failed"
}

# Every path under $1 with its type, mode and owner, then the sha256 of
# every file: what must not change while the package is in use.
e2e_tree_sums() {
  (cd "$1" && find . -printf '%M %U:%G %p\n' | sort && find . -type f -print0 | sort -z | xargs -0 sha256sum)
}

# An ordinary user to play as, for a run as root (tools/player/player.sh):
# sets E2E_PLAYER_ID and E2E_PLAYER_HOME.
e2e_new_player() {
  player_new "$E2E_DIR" || e2e_fail "no spare user id"
  # shellcheck disable=SC2034  # for the scripts that source this file
  E2E_PLAYER_ID=$PLAYER_ID E2E_PLAYER_HOME=$PLAYER_HOME
}

# Whether the client in the folder $1 is downloading its setup, past the
# download manager's buffer (1 MiB): a part of the setup on the disk.
e2e_downloading() { [ "$(stat -c %s "$1/KobSetup.exe.part" 2>/dev/null || echo 0)" -ge 1048576 ]; }

# Every program of the player goes at once, as a power cut ends them. A
# program started while a sweep reads the process list (a setup being
# spawned, a launcher's child) escapes that sweep: sweeps follow one another
# until none is left, for 10 s at most, and those still running then are named.
e2e_kill_player_programs() {
  local end=$((SECONDS + 10))
  while pgrep -U "$E2E_PLAYER_ID" >/dev/null; do
    ((SECONDS < end)) || e2e_fail "the player's programs did not end (pid, state, command line):
$(ps -o pid=,stat=,args= -U "$E2E_PLAYER_ID")"
    pkill -KILL -U "$E2E_PLAYER_ID" 2>/dev/null || true
    sleep 0.1
  done
}

# Runs the command that follows as the player, with the run's mark.
e2e_as_player() { (player_run VEXLIN_E2E_RUN="$E2E_DIR" "$@"); }

# Starts the program $1 as the player from the player's home, as a desktop
# menu does, or from the folder $2; its output goes to $E2E_FOLDER/client.out.
# E2E_CLIENT is the client's own process.
e2e_start_player_client() {
  mkdir -p "$E2E_FOLDER"
  (cd "${2:-$E2E_PLAYER_HOME}" && player_run VEXLIN_E2E_RUN="$E2E_DIR" "$1" >>"$E2E_FOLDER/client.out" 2>&1) &
  E2E_CLIENT=$!
}

# The real user id, the folder and the executable of the process $1.
e2e_process_uid() { awk '/^Uid:/ {print $2}' "/proc/$1/status"; }
e2e_process_cwd() { readlink "/proc/$1/cwd"; }
e2e_process_exe() { readlink "/proc/$1/exe"; }

# Weston's headless compositor (drawing with pixman) with Xwayland, in place
# of Xvfb and icewm: a Wayland session, WAYLAND_DISPLAY and DISPLAY set.
e2e_start_weston() {
  export XDG_RUNTIME_DIR="$E2E_DIR/runtime"
  install -d -m 0700 "$XDG_RUNTIME_DIR"
  weston --backend=headless-backend.so --use-pixman --xwayland --debug --idle-time=0 \
    --width=1920 --height=1080 --socket=vexlin-e2e --log="$E2E_DIR/weston.log" >/dev/null 2>&1 &
  E2E_PIDS+=($!)
  e2e_wait 10 grep -q 'xserver listening on display' "$E2E_DIR/weston.log" || e2e_fail "weston did not start"
  export WAYLAND_DISPLAY=vexlin-e2e XDG_SESSION_TYPE=wayland
  DISPLAY=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$E2E_DIR/weston.log" | head -n1)
  export DISPLAY
}

# A screenshot of the whole Weston output, by its screenshooter (weston runs
# with --debug for it).
e2e_weston_screenshot() {
  local folder="$E2E_DIR/screenshooter"
  mkdir -p "$folder" "$SHOTS"
  rm -f "$folder"/*.png
  (cd "$folder" && weston-screenshooter >/dev/null 2>&1) || e2e_fail "no screenshot from weston"
  mv "$folder"/*.png "$SHOTS/${E2E_CASE:-run}-$1.png"
  e2e_log "screenshot: $SHOTS/${E2E_CASE:-run}-$1.png"
}
