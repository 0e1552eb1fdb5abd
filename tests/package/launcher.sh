#!/usr/bin/env bash
# The launcher (/usr/bin/vexlin) in a package root of its own, with stand-in
# clients as /usr/lib/vexlin/vexlin: small sh scripts that answer --version,
# write down the message --launcher-message asks them to show, and otherwise
# record their arguments, folder, descriptors and the repairs they are told
# of, then exit 7; the launcher's checks of the way to the player's folder
# and its runs of the programs there they hand to the real client. Checks
# when the player's copy is made, kept, replaced or repaired, where and how it
# is started, the waits for an update in progress, the messages, --boss-key
# and --version, and the modes; and what stands where the copy goes (a
# folder, a link), a data folder mounted noexec, a slow --version, a relative
# HOME (through CDPATH, or "-"), a box left open, a folder shared with another
# user who plants a client of theirs, and a player's own group.
# Usage: launcher.sh LAUNCHER CLIENT
set -euo pipefail

source_launcher="$(readlink -f "$1")"
work=$(mktemp -d "${TMPDIR:-/tmp}/vexlin-launcher.XXXXXX")
background=()
mounts=()
cleanup() {
  local pid
  for pid in "${background[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  for mounted in "${mounts[@]}"; do umount "$mounted" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
# The launcher sets its own umask: files made here are group- and
# world-readable, so a mode it did not set shows.
umask 022
# The spare users of the cases that take them pass through to their folders.
chmod 0711 "$work"
# A copy of the real client the spare users can reach: a checkout may lie
# where they cannot (root's home).
real_client="$work/programs/vexlin"
install -D -m 0755 "$2" "$real_client"
# shellcheck source=tools/player/player.sh
source "$(dirname "$0")/../../tools/player/player.sh"

fail() {
  echo "launcher: FAIL [${case_name:-}]: $*" >&2
  if [ -s "${case_dir:-/nonexistent}/stderr" ]; then
    echo "the launcher's stderr:" >&2
    cat "$case_dir/stderr" >&2
  fi
  exit 1
}

# Waits up to $1 seconds for the command that follows to succeed.
wait_for() {
  local end=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < end)) || return 1
    sleep 0.1
  done
}

# Writes a stand-in client to $1 answering the version $2: "-" answers
# nothing, "empty" makes an empty file (a copy cut short), "slow" answers
# 1.0.0.9 after a minute, "deaf" too and ignores SIGTERM meanwhile. Its box
# stays open while $STANDIN_RECORD.hold is there.
make_client() {
  local path=$1 version=$2 answer
  mkdir -p "$(dirname "$path")"
  if [ "$version" = empty ]; then
    : >"$path"
    chmod 0700 "$path"
    return
  fi
  answer="printf '%s\\n' '$version'"
  case $version in
    -) answer=: ;;
    slow) answer="sleep 60; printf '%s\\n' 1.0.0.9" ;;
    deaf) answer="trap '' TERM; sleep 60; printf '%s\\n' 1.0.0.9" ;;
  esac
  cat >"$path" <<EOF
#!/bin/sh
# stand-in client $version, made for $path
case \${1:-} in
  --launcher-check | --launcher-run) exec '$real_client' "\$@" ;;
esac
if [ "\$#" -eq 1 ] && [ "\$1" = --version ]; then
  $answer
  exit 0
fi
if [ "\$#" -eq 2 ] && [ "\$1" = --launcher-message ]; then
  printf '%s\n' "\$2" >>"\$STANDIN_RECORD.message"
  while [ -e "\$STANDIN_RECORD.hold" ]; do sleep 0.1; done
  exit 0
fi
{
  printf 'pid %s\n' "\$\$"
  printf 'exe %s\n' "\$(readlink -f "\$0")"
  printf 'inode %s\n' "\$(stat -L -c %i "\$0")"
  printf 'cwd %s\n' "\$(pwd -P)"
  for arg in "\$@"; do printf 'arg [%s]\n' "\$arg"; done
  for fd in /proc/\$\$/fd/*; do printf 'fd %s\n' "\$(readlink "\$fd")"; done
  printf 'repairs %s\n' "\${VEXLIN_LAUNCHER_REPAIRS:-}"
  printf 'home %s\n' "\$HOME"
} >"\$STANDIN_RECORD"
exit 7
EOF
  chmod 0755 "$path"
}

# A fresh package root with the launcher and a stand-in client of version
# $2, a home and a record file; sets case_dir, root, packaged, data, client.
new_case() {
  case_name=$1
  case_dir="$work/$case_name"
  root="$case_dir/root"
  packaged="$root/usr/lib/vexlin/vexlin"
  data="$case_dir/home/.local/share"
  client="$data/vexlin/client"
  mkdir -p "$root/usr/bin" "$case_dir/home" "$case_dir/elsewhere"
  cp "$source_launcher" "$root/usr/bin/vexlin"
  chmod 0755 "$root/usr/bin/vexlin"
  make_client "$packaged" "$2"
}

# Starts the launcher in the background with the arguments given, from
# $case_dir/elsewhere, as the desktop would; sets launcher_pid.
start_launcher() {
  (cd "$case_dir/elsewhere" && ulimit -f "${file_limit:-unlimited}" &&
    HOME="$case_dir/home" XDG_DATA_HOME="$data" STANDIN_RECORD="$case_dir/record" \
      exec "${launcher_path:-$root/usr/bin/vexlin}" "$@" 2>"$case_dir/stderr") &
  launcher_pid=$!
  background+=("$launcher_pid")
}

launcher_ended() { ! kill -0 "$launcher_pid" 2>/dev/null; }

# Waits up to $1 seconds for the launcher to end; sets status.
finish_launcher() {
  wait_for "$1" launcher_ended || fail "the launcher still runs after $1 s"
  status=0
  wait "$launcher_pid" || status=$?
}

# Runs the launcher to its end (10 s at most); sets status.
run_launcher() {
  start_launcher "$@"
  finish_launcher 10
}

# Runs the launcher to its end ($1 seconds at most); sets status.
run_launcher_for() {
  local limit=$1
  shift
  start_launcher "$@"
  finish_launcher "$limit"
}

# The value of the record's line "$1 ...", the first one.
recorded() { sed -n "s/^$1 //p" "$case_dir/record" | head -n 1; }

expect_started() {
  [ -s "$case_dir/record" ] || fail "no client was started"
  [ "$status" = 7 ] || fail "exit status $status, not the client's 7"
  [ "$(recorded pid)" = "$launcher_pid" ] || fail "the client is not the launcher's own process (no exec)"
}

expect_started_copy() {
  expect_started
  [ "$(recorded cwd)" = "$(readlink -f "$client")" ] || fail "started in $(recorded cwd), not in client/"
  [ "$(recorded exe)" = "$client/vexlin" ] || fail "started $(recorded exe), not the copy"
  if grep -q '^fd .*update\.lock' "$case_dir/record"; then
    fail "the client holds a descriptor on update.lock"
  fi
}

expect_nothing_started() {
  [ ! -e "$case_dir/record" ] || fail "a client was started: $(recorded exe)"
}

# The message the player was shown, or nothing.
shown() { cat "$case_dir/record.message" 2>/dev/null || true; }

# The launcher's log without the time of each line.
logged() { sed 's/^[0-9-]* [0-9:]* //' "$client/launcher.log" 2>/dev/null || true; }

mode() { stat -c %a "$1"; }
# The names in the folder $1, on one line.
names() { find "$1" -mindepth 1 -maxdepth 1 -printf '%f\n' | sort | paste -sd ' '; }
identity() { stat -c '%i %Y' "$1"; }

# Holds the install lock $1 from another process until release_lock.
hold_lock() {
  local ready="$case_dir/held"
  (
    exec 8>>"$1"
    flock 8
    : >"$ready"
    exec sleep 300
  ) &
  holder=$!
  background+=("$holder")
  wait_for 5 test -e "$ready" || fail "could not take $1"
}
release_lock() {
  kill "$holder"
  wait "$holder" 2>/dev/null || true
}

# First start: the copy is made, 0700 in 0700 folders, and started in
# client/ with the arguments as they came, in the launcher's own process.
new_case first-start 1.0.0.6
run_launcher 'two words' '' '*' --flag
expect_started_copy
diff <(grep '^arg ' "$case_dir/record") <(printf 'arg [%s]\n' 'two words' '' '*' --flag) >&2 ||
  fail "the arguments changed on the way"
cmp -s "$packaged" "$client/vexlin" || fail "the copy is not the package's client"
for path in "$data/vexlin" "$client" "$client/vexlin"; do
  [ "$(mode "$path")" = 700 ] || fail "$path has mode $(mode "$path"), not 700"
done
[ "$(mode "$client/update.lock")" = 600 ] || fail "update.lock has mode $(mode "$client/update.lock")"
[ "$(names "$data/vexlin")" = client ] || fail "more than client/ in vexlin/: $(names "$data/vexlin")"
[ "$(names "$client")" = "update.lock vexlin" ] || fail "client/ holds $(names "$client")"
[ ! -s "$case_dir/stderr" ] || fail "the launcher said something"

# The copy against the package: package version, copy version ("-": the
# copy answers nothing, "empty": an empty file), and what becomes of it.
versions=(
  # same version: kept as it is
  "1.0.0.6 1.0.0.6 kept"
  "1.0.0.6 1.0.0.06 kept"
  # the package is newer: replaced, numbers compared as numbers
  "1.0.0.7 1.0.0.6 replaced"
  "1.0.0.10 1.0.0.9 replaced"
  "1.0.1 1.0.0.6 replaced"
  "1.0.0.6.1 1.0.0.6 replaced"
  "10.0 9.99 replaced"
  "99999999999999999999.1 99999999999999999999.0 replaced"
  # the copy updated itself past the package: kept
  "1.0.0.6 1.0.0.7 kept"
  "1.0.0.9 1.0.0.10 kept"
  "1.0.0.6 1.0.0.6.1 kept"
  "1.0.0.6 99999999999999999999.0 kept"
  # a broken copy: replaced
  "1.0.0.6 - replaced"
  "1.0.0.6 garbage replaced"
  "1.0.0.6 empty replaced"
)
for row in "${versions[@]}"; do
  read -r package_version copy_version expect <<<"$row"
  new_case "package-$package_version-copy-$copy_version" "$package_version"
  mkdir -p "$client"
  make_client "$client/vexlin" "$copy_version"
  touch -d '2020-01-01 00:00' "$client/vexlin"
  before=$(identity "$client/vexlin")
  cp "$client/vexlin" "$case_dir/copy-before"
  run_launcher
  expect_started_copy
  if [ "$expect" = kept ]; then
    [ "$(identity "$client/vexlin")" = "$before" ] || fail "the copy was replaced"
    cmp -s "$client/vexlin" "$case_dir/copy-before" || fail "the copy was changed"
  else
    # Renamed over, never written into: the running client keeps its file.
    [ "$(stat -c %i "$client/vexlin")" != "${before% *}" ] || fail "the copy was not replaced by a new file"
    cmp -s "$client/vexlin" "$packaged" || fail "the copy is not the package's client"
    [ "$(mode "$client/vexlin")" = 700 ] || fail "the new copy has mode $(mode "$client/vexlin")"
  fi
  [ -z "$(find "$client" -name '.vexlin-copy*')" ] || fail "a scratch copy was left"
done

# The package's client answers no version and there is no copy: one line.
new_case broken-package -
run_launcher
[ "$status" != 0 ] || fail "a broken package started"
[ "$(wc -l <"$case_dir/stderr")" = 1 ] || fail "not one line on stderr"
[ ! -e "$client/vexlin" ] || fail "a broken client was copied"

# The install lock cannot be opened (a folder in its place): one line.
new_case lock-unopenable 1.0.0.6
mkdir -p "$client/update.lock"
run_launcher
[ "$status" != 0 ] || fail "started without the install lock"
[ "$(wc -l <"$case_dir/stderr")" = 1 ] || fail "not one line on stderr"
grep -q '^vexlin: cannot open .*update\.lock' "$case_dir/stderr" || fail "the line does not say the lock cannot be opened"
[ "$(shown)" = "无法打开 $client/update.lock。" ] || fail "the player was shown: $(shown)"
expect_nothing_started
[ ! -e "$client/vexlin" ] || fail "copied without the install lock"

# Where the copy lives: $XDG_DATA_HOME/vexlin/client, $HOME/.local/share
# when XDG_DATA_HOME is unset, empty or not an absolute path.
for xdg in absolute unset empty relative; do
  new_case "xdg-$xdg" 1.0.0.6
  case $xdg in
    absolute) data="$case_dir/xdg" ;;
    unset) data= ;;
    empty) data= ;;
    relative) data=relative/data ;;
  esac
  if [ "$xdg" = unset ]; then
    (cd "$case_dir/elsewhere" &&
      exec env -u XDG_DATA_HOME HOME="$case_dir/home" STANDIN_RECORD="$case_dir/record" \
        "$root/usr/bin/vexlin" 2>"$case_dir/stderr") &
    launcher_pid=$!
    finish_launcher 10
  else
    run_launcher
  fi
  [ "$xdg" = absolute ] || data="$case_dir/home/.local/share"
  client="$data/vexlin/client"
  expect_started_copy
  [ ! -e "$case_dir/elsewhere/relative" ] || fail "a folder was made relative to the caller's"
done

# Started through a link to the launcher (another bin folder, say): the
# package's client is found from where the launcher really is.
new_case through-link 1.0.0.6
ln -s "$root/usr/bin/vexlin" "$case_dir/elsewhere/tidewake"
launcher_path="$case_dir/elsewhere/tidewake" run_launcher
expect_started_copy
cmp -s "$packaged" "$client/vexlin" || fail "the copy is not the package's client"

# An update holds the lock: nothing is copied or started until it is
# released, then the copy is made and started.
new_case lock-released 1.0.0.6
mkdir -p "$client"
hold_lock "$client/update.lock"
start_launcher
sleep 2
kill -0 "$launcher_pid" 2>/dev/null || fail "the launcher did not wait for the lock"
expect_nothing_started
[ ! -e "$client/vexlin" ] || fail "copied while the lock was held"
[ -z "$(find "$client" -name '.vexlin-copy*')" ] || fail "began a copy while the lock was held"
release_lock
finish_launcher 5
expect_started_copy
cmp -s "$packaged" "$client/vexlin" || fail "the copy is not the package's client"

# What an update left unfinished once the lock is free, repaired at once: a
# backup (under the name the client recorded, or the default one when none
# was recorded) and the copy missing, cut short or not running; without a
# backup that runs, the package's client. Each repair is a line in
# launcher.log, and the client is told of it.
repairs=(
  # copy     backup name        backup  recorded  result
  "missing   vexlin1.0.0.6      1.0.0.7 yes       backup"
  "missing   vexlin4711         1.0.0.7 yes       backup"
  "missing   vexlin1.0.0.6      1.0.0.7 no        backup"
  "empty     vexlin1.0.0.6      1.0.0.7 yes       backup"
  "garbage   vexlin1.0.0.6      1.0.0.7 yes       backup"
  "empty     vexlin1.0.0.6      empty   yes       package"
  "missing   vexlin1.0.0.6      -       yes       package"
  "garbage   -                  -       no        package"
)
for row in "${repairs[@]}"; do
  read -r copy backup_name backup_version recorded result <<<"$row"
  new_case "repair-$copy-$backup_name-$backup_version-$recorded" 1.0.0.6
  mkdir -p "$client"
  [ "$copy" = missing ] || make_client "$client/vexlin" "$copy"
  if [ "$backup_name" != - ]; then
    make_client "$client/$backup_name" "$backup_version"
    cp "$client/$backup_name" "$case_dir/backup"
    [ "$recorded" = no ] || printf '%s\n' "$backup_name" >"$client/update.backup"
  fi
  started=$SECONDS
  run_launcher
  ((SECONDS - started <= 3)) || fail "took $((SECONDS - started)) s to repair"
  expect_started_copy
  state="vexlin 不在"
  [ "$copy" = missing ] || state="vexlin 无法运行"
  if [ "$result" = backup ]; then
    cmp -s "$client/vexlin" "$case_dir/backup" || fail "the copy is not the backup"
    [ ! -e "$client/$backup_name" ] || fail "the backup is still there"
    line="$state，已把升级前的备份 $backup_name 放回"
  else
    cmp -s "$client/vexlin" "$packaged" || fail "the copy is not the package's client"
    line="$state，已从安装包复制"
  fi
  [ "$(logged)" = "$line" ] || fail "launcher.log says: $(logged)"
  [ "$(mode "$client/launcher.log")" = 600 ] || fail "launcher.log has mode $(mode "$client/launcher.log")"
  [ "$(recorded repairs)" = "$line" ] || fail "the client was told: $(recorded repairs)"
  [ ! -e "$client/update.backup" ] || fail "update.backup was left"
done

# A copy that answers no version while its update holds the lock (a setup
# writing it) is left alone; once the lock is free, its backup goes back.
new_case writing-while-locked 1.0.0.6
make_client "$client/vexlin" empty
make_client "$client/vexlin1.0.0.6" 1.0.0.7
printf 'vexlin1.0.0.6\n' >"$client/update.backup"
hold_lock "$client/update.lock"
start_launcher
sleep 2
kill -0 "$launcher_pid" 2>/dev/null || fail "the launcher did not wait for the lock"
expect_nothing_started
{ [ ! -s "$client/vexlin" ] && [ -e "$client/vexlin1.0.0.6" ]; } || fail "changed while the lock was held"
release_lock
finish_launcher 5
expect_started_copy
[ "$(logged)" = "vexlin 无法运行，已把升级前的备份 vexlin1.0.0.6 放回" ] || fail "launcher.log says: $(logged)"

# An update that does not finish within the wait: one line, the reason in a
# box, a failure, nothing copied, repaired or started.
new_case lock-kept 1.0.0.6
mkdir -p "$client"
make_client "$client/vexlin1.0.0.6" 1.0.0.6
hold_lock "$client/update.lock"
started=$SECONDS
run_launcher_for 25
((SECONDS - started >= 8)) || fail "gave up after $((SECONDS - started)) s"
[ "$status" != 0 ] || fail "the launcher succeeded"
[ "$(wc -l <"$case_dir/stderr")" = 1 ] || fail "not one line on stderr"
[ "$(shown)" = "游戏正在更新，请稍后再启动。如果一直如此，请重新启动电脑。" ] || fail "the player was shown: $(shown)"
expect_nothing_started
[ ! -e "$client/vexlin" ] || fail "copied during the update"
[ -e "$client/vexlin1.0.0.6" ] || fail "the backup was touched"
release_lock

# No room for the copy (a full disk: a file size limit stands for it): the
# reason in a box, nothing left behind, nothing started.
new_case no-room 1.0.0.6
head -c 100000 /dev/zero | tr '\0' '#' >>"$packaged"
file_limit=50 run_launcher
[ "$status" != 0 ] || fail "the launcher succeeded"
[ "$(shown)" = "无法把游戏程序复制到 $client（磁盘可能已满）。" ] || fail "the player was shown: $(shown)"
expect_nothing_started
[ -z "$(find "$client" -name 'vexlin*' -o -name '.vexlin-copy*')" ] || fail "left $(names "$client")"

# --boss-key and --version, with whatever follows them: the package's
# client at once, from the caller's folder, even while an update holds the
# lock; nothing copied, no game started.
for option in --boss-key --version; do
  new_case "option$option" 1.0.0.6
  mkdir -p "$client"
  hold_lock "$client/update.lock"
  start_launcher "$option" extra
  finish_launcher 3
  expect_started
  [ "$(recorded exe)" = "$packaged" ] || fail "ran $(recorded exe), not the package's client"
  [ "$(recorded cwd)" = "$(readlink -f "$case_dir/elsewhere")" ] || fail "ran in $(recorded cwd)"
  [ "$(grep '^arg ' "$case_dir/record" | paste -sd ' ')" = "arg [$option] arg [extra]" ] ||
    fail "not the arguments given"
  [ "$(names "$client")" = update.lock ] || fail "something was copied: $(names "$client")"
  release_lock
done

# What stands where the copy should be, or how the start comes, and what the
# player gets: the copy as it was started ("kept"), the package's client
# copied over it and started ("package", with its line in launcher.log), or
# a box, nothing started. Each case is started twice: the second start finds
# what the first left, and does the same.
odd=(
  # case                 package  player gets
  "noexec-folder         1.0.0.6  box-noexec"
  "noexec-first-start    1.0.0.6  box-noexec"
  "folder-named-vexlin   1.0.0.6  box-folder"
  "link-to-a-folder      1.0.0.6  package"
  "link-to-a-client      1.0.0.6  package"
  "slow-version          1.0.0.7  kept"
  "version-ignores-term  1.0.0.7  kept"
  "relative-home         1.0.0.6  kept"
  "relative-home-cdpath  1.0.0.6  kept"
  "relative-home-dash    1.0.0.6  kept"
  "relative-home-missing 1.0.0.6  box-home"
)
for row in "${odd[@]}"; do
  read -r name package_version expect <<<"$row"
  new_case "$name" "$package_version"
  home=
  player_home="$case_dir/home"
  target_names=
  # Where a relative HOME must not lead: a folder of the same name in CDPATH,
  # the folder cd - goes back to.
  decoy="$case_dir/decoy"
  mkdir -p "$decoy/myhome"
  cdpath=
  oldpwd=
  case $name in
    noexec-*)
      if [ "$(id -u)" != 0 ]; then
        echo "launcher: $name left out: mounting a noexec tmpfs takes root"
        continue
      fi
      mkdir -p "$data"
      mount -t tmpfs -o noexec,mode=0700 tmpfs "$data"
      mounts+=("$data")
      [ "$name" = noexec-first-start ] || make_client "$client/vexlin" 1.0.0.6
      ;;
    folder-named-vexlin) mkdir -p "$client/vexlin" && : >"$client/vexlin/player's" ;;
    link-to-a-folder)
      mkdir -p "$client" "$case_dir/target"
      ln -s "$case_dir/target" "$client/vexlin"
      ;;
    link-to-a-client)
      make_client "$case_dir/target/vexlin" 1.0.0.6
      mkdir -p "$client"
      ln -s "$case_dir/target/vexlin" "$client/vexlin"
      target_names=vexlin
      ;;
    slow-version) make_client "$client/vexlin" slow ;;
    version-ignores-term) make_client "$client/vexlin" deaf ;;
    relative-home*)
      home=myhome
      case $name in
        *-cdpath) cdpath=$decoy ;;
        *-dash) home=- oldpwd=$decoy ;;
      esac
      player_home="$case_dir/elsewhere/$home"
      [ "$name" = relative-home-missing ] || mkdir "$player_home"
      data="$player_home/.local/share"
      client="$data/vexlin/client"
      ;;
  esac
  before=
  [ ! -e "$client/vexlin" ] || before=$(identity "$client/vexlin")
  for start in first second; do
    rm -f "$case_dir/record" "$case_dir/record.message"
    if [ -n "$home" ]; then
      # The desktop's folder is where a relative HOME is from.
      (cd "$case_dir/elsewhere" &&
        exec env -u XDG_DATA_HOME HOME="$home" STANDIN_RECORD="$case_dir/record" \
          CDPATH="$cdpath" OLDPWD="$oldpwd" "$root/usr/bin/vexlin" 2>"$case_dir/stderr") &
      launcher_pid=$!
      finish_launcher 10
    else
      run_launcher_for 40
    fi
    case $expect in
      kept | package)
        expect_started_copy
        [ "$(recorded home)" = "$player_home" ] ||
          fail "$start start: the client got HOME $(recorded home)"
        ;;
      box-*)
        [ "$status" != 0 ] || fail "$start start: the launcher succeeded"
        expect_nothing_started
        ;;
    esac
    case $expect in
      kept)
        if [ -n "$before" ]; then
          [ "$(identity "$client/vexlin")" = "$before" ] || fail "$start start: the copy was replaced"
        fi
        [ -z "$(logged)" ] || fail "$start start: launcher.log says: $(logged)"
        ;;
      package)
        { [ -f "$client/vexlin" ] && [ ! -L "$client/vexlin" ]; } || fail "$start start: the copy is no plain file"
        cmp -s "$client/vexlin" "$packaged" || fail "$start start: the copy is not the package's client"
        [ "$(logged)" = "vexlin 不是程序文件，已从安装包复制" ] || fail "$start start: launcher.log says: $(logged)"
        [ "$(names "$case_dir/target")" = "$target_names" ] ||
          fail "$start start: the link's target changed: $(names "$case_dir/target")"
        ;;
      box-noexec)
        [ "$(shown)" = "游戏文件夹 $client 不允许运行程序：玩家的数据文件夹所在的分区以 noexec 方式挂载，请换一个文件夹（XDG_DATA_HOME）或去掉 noexec。" ] ||
          fail "$start start: the player was shown: $(shown)"
        [ -n "$before" ] || before=$(identity "$client/vexlin")
        [ "$(identity "$client/vexlin")" = "$before" ] || fail "$start start: copied in again"
        [ -z "$(logged)" ] || fail "$start start: launcher.log says: $(logged)"
        ;;
      box-folder)
        [ "$(shown)" = "游戏文件夹里的 vexlin 是一个文件夹，不是游戏程序。请把 $client/vexlin 移走后再启动游戏。" ] ||
          fail "$start start: the player was shown: $(shown)"
        [ "$(names "$client/vexlin")" = "player's" ] || fail "$start start: vexlin/ holds $(names "$client/vexlin")"
        ;;
      box-home)
        [ "$(shown)" = "找不到存放游戏的文件夹：HOME（$home）不是一个文件夹。" ] ||
          fail "$start start: the player was shown: $(shown)"
        [ -z "$(find "$case_dir" -name client -path '*vexlin*')" ] || fail "$start start: a folder was made"
        ;;
    esac
  done
done

# The box stays open (the player has not read it yet) while a second start
# comes: the box holds no lock, and the second start, with room for the
# copy now, starts the game.
new_case box-left-open 1.0.0.6
head -c 100000 /dev/zero | tr '\0' '#' >>"$packaged"
: >"$case_dir/record.hold"
file_limit=50 start_launcher
first=$launcher_pid
wait_for 10 test -s "$case_dir/record.message" || fail "no box was shown"
run_launcher
expect_started_copy
kill -0 "$first" 2>/dev/null || fail "the first start ended while its box was open"
rm "$case_dir/record.hold"
launcher_pid=$first
finish_launcher 10
[ "$status" != 0 ] || fail "the first start succeeded"

# Runs the launcher as the spare user $1 to its end, from $case_dir/elsewhere,
# with the player's data in $data; first the words that follow (a command
# that sets up the user's view of the machine), if any. Sets status.
run_launcher_as() {
  local user=$1
  shift
  (cd "$case_dir/elsewhere" &&
    exec "$@" setpriv --reuid="$user" --regid="$user" --clear-groups \
      env HOME="$case_dir/home" XDG_DATA_HOME="$data" STANDIN_RECORD="$case_dir/record" \
      "$root/usr/bin/vexlin" 2>"$case_dir/stderr") &
  launcher_pid=$!
  background+=("$launcher_pid")
  finish_launcher 10
}

if [ "$(id -u)" != 0 ]; then
  echo "launcher: the cases of spare users left out: acting as them takes root"
  echo "launcher: passed"
  exit 0
fi
# Each id's lock stays with this shell for the whole run.
player_take_spare_id || fail "no spare user id"
player=$PLAYER_ID
player_take_spare_id $((player + 1)) || fail "no second spare user id"
other=$PLAYER_ID
player_take_spare_id $((other + 1)) || fail "no spare group id"
team=$PLAYER_ID

# The player keeps the game's data in a folder shared with another user,
# which their group may write (setgid, as a team's folder is made). The other
# user moves the player's data folder aside and plants a client of theirs
# where the copy goes, in folders the player may write too (as the
# player's own were). The player's next start runs none of it and writes
# nothing there: a box names the folder and the command that mends it. Once
# mended, the player's own copy starts.
new_case shared-folder 1.0.0.6
# Records and boxes are written as the player; sticky, it passes on the way.
chmod 1777 "$case_dir"
install -d -o root -g "$team" -m 2775 "$case_dir/shared"
data="$case_dir/shared/data"
client="$data/vexlin/client"
make_client "$client/vexlin" 1.0.0.6
chown -R "$player:$player" "$data"
chmod -R go-rwx "$data"
planted="$case_dir/planted"
printf '#!/bin/sh\n: >%s\necho 9.9.9.9\n' "$case_dir/planted-ran" >"$planted"
chmod 0755 "$planted"
# shellcheck disable=SC2016 # a script for sh -c, which expands it
setpriv --reuid="$other" --regid="$other" --groups="$team" sh -c \
  'cd "$1" && mv data data.moved && mkdir -p -m 0777 data/vexlin/client && cp "$2" data/vexlin/client/vexlin' \
  - "$case_dir/shared" "$planted" || fail "the other user could not plant a client"
run_launcher_as "$player"
[ "$status" != 0 ] || fail "the launcher succeeded"
[ ! -e "$case_dir/planted-ran" ] || fail "the planted client ran"
expect_nothing_started
[ "$(shown)" = "游戏没有启动：$case_dir/shared 可被其他用户写入，别的用户可以借此换掉游戏程序。请在终端运行 chmod g-w $case_dir/shared，然后再启动游戏。" ] ||
  fail "the player was shown: $(shown)"
[ "$(names "$client")" = vexlin ] || fail "written in the planted folder: $(names "$client")"
[ "$(wc -l <"$case_dir/stderr")" = 1 ] || fail "not one line on stderr"
# The mend: the player's folder back, and the command the box gave.
rm -rf "$data" "$case_dir/record.message"
mv "$case_dir/shared/data.moved" "$data"
chmod g-w "$case_dir/shared"
run_launcher_as "$player"
expect_started_copy
[ ! -e "$case_dir/planted-ran" ] || fail "the planted client ran"
[ -z "$(shown)" ] || fail "the player was shown: $(shown)"

# The player's own group may write the folders on the way (a umask of 002,
# as Debian gives a user with a private group): the copy is made and
# started. The player and that group are in the account files the launcher
# sees, in a mount namespace of its own.
new_case private-group 1.0.0.6
chmod 1777 "$case_dir"
accounts="$case_dir/accounts"
mkdir -p "$accounts"
{ cat /etc/passwd && echo "vexplayer:x:$player:$player::$case_dir/home:/bin/sh"; } >"$accounts/passwd"
{ cat /etc/group && echo "vexplayer:x:$player:"; } >"$accounts/group"
data="$case_dir/home/.local/share"
client="$data/vexlin/client"
mkdir -p "$data"
chown -R "$player:$player" "$case_dir/home"
chmod 0775 "$case_dir/home" "$case_dir/home/.local" "$data"
# shellcheck disable=SC2016 # a script for sh -c, which expands it
run_launcher_as "$player" unshare --mount sh -c \
  'mount --bind "$1/passwd" /etc/passwd && mount --bind "$1/group" /etc/group && shift && exec "$@"' \
  - "$accounts"
expect_started_copy
[ -z "$(shown)" ] || fail "the player was shown: $(shown)"

echo "launcher: passed"
