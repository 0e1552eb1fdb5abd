#!/bin/sh
# Starts Tidewake from a folder of the player's own.
#
# The package's client stands in ../lib/vexlin/ beside this launcher and never
# changes. The player runs a copy of it in $XDG_DATA_HOME/vexlin/client/, the
# folder where it keeps its log, its settings and the boss key, and where its
# self-update renames the executable and runs the setup. The copy is made on
# the first start and again when the package brings a newer version; a copy
# that updated itself past the package's version stays.
#
# An update holds update.lock in that folder from before its download until
# its setup program ends. While the lock is held the launcher waits, for a
# while, and changes nothing. Once it is free, whatever an update left
# unfinished (the copy moved aside and not put back, a copy that does not
# run) is repaired: the backup the client recorded in update.backup goes back,
# or else the package's client is copied in. Each repair is a line in
# launcher.log there, and the client writes it into its own log. When no
# game can be started, the player is told why in a message box.
#
# Nothing of the player's folder runs, and nothing is written there, before
# the package's client has judged the way to it as the update judges it
# (every folder from / down the player's or root's, and no one else's to
# write): another user who could change that way could put a program of
# theirs where the copy goes. The copy, and a backup asked for its version,
# run through the package's client, from the very file the check led to.
#
# Installed as /usr/bin/vexlin.
set -eu

# How long a start waits for an update of the copy to finish, in polls of
# 0.2 s: about 10 s.
update_polls=50

# Says why no game starts: on standard error, and in a box the package's
# client shows (when it runs, and there is a display). The install lock is
# let go first, and the box gets no descriptor of it: a box left open would
# keep every later start waiting.
explain() {
    printf 'vexlin: %s\n' "$1" >&2
    exec 9>&-
    if [ -n "${packaged:-}" ] && [ -n "${2:-}" ]; then
        "$packaged" --launcher-message "$2" </dev/null >/dev/null 2>&1 || true
    fi
    exit 1
}

# Sets packaged: the package's client, found from where this launcher really
# is, so that a package unpacked into any folder works as well as /usr.
find_packaged_client() {
    self=$(readlink -f -- "$0")
    bindir=${self%/*}
    candidate=${bindir%/*}/lib/vexlin/vexlin
    [ -x "$candidate" ] || explain "the client is not installed: no $candidate"
    packaged=$candidate
}

# Prints the folder $1 by its path without links. Exact whatever its name
# ends in: the line feed pwd ends with goes with the x after it.
physical() {
    found=$(cd -P -- "$1" && pwd -P && echo x) || return 1
    printf '%s' "${found%?x}"
}

# Sets client: the player's folder for the copy. A relative XDG_DATA_HOME is
# no base folder, and the client runs from another folder: neither uses it.
# A relative HOME is taken from the folder the launcher was started in (as
# "./$HOME": never through CDPATH, and "-" is no way back to OLDPWD), and
# passed on whole, as the client (and what it starts) runs elsewhere.
find_player_folder() {
    case ${HOME:-/} in
        /*) ;;
        *)
            absolute=$(physical "./$HOME" 2>/dev/null) ||
                explain "HOME ($HOME) is not a folder: no folder for the client" \
                    "找不到存放游戏的文件夹：HOME（$HOME）不是一个文件夹。"
            HOME=$absolute
            export HOME
            ;;
    esac
    case ${XDG_DATA_HOME:-} in
        /*) data_home=$XDG_DATA_HOME ;;
        *)
            unset XDG_DATA_HOME
            if [ -z "${HOME:-}" ]; then
                explain "neither XDG_DATA_HOME nor HOME is set: no folder for the client" \
                    "找不到存放游戏的文件夹：HOME 和 XDG_DATA_HOME 都未设置。"
            fi
            data_home=$HOME/.local/share
            ;;
    esac
    client=$data_home/vexlin/client
}

# Ends, saying why, unless the way to the folder $1 (as far as it stands)
# passes the package's client's check: no one but the player and root can
# change it.
check_way() {
    checked=0
    refusal=$("$packaged" --launcher-check "$1" </dev/null 2>/dev/null) || checked=$?
    case $checked in
        0) ;;
        77) explain "the way to $1 fails its check: $refusal" "$refusal" ;;
        *) explain "the client $packaged does not run" "游戏程序无法运行，请重新安装游戏。" ;;
    esac
}

# Makes the player's folder (and what is missing on the way to it) once the
# way to it, as far as it stands, has passed; then checks it whole. Sets
# client to the folder's path without links, the one the client finds
# itself in and checks.
make_player_folder() {
    standing=$client
    until [ -d "$standing" ]; do
        standing=${standing%/*}
        standing=${standing:-/}
    done
    resolved=$(physical "$standing") || explain "cannot enter $standing" "无法进入文件夹 $standing。"
    client=$resolved${client#"$standing"}
    check_way "$client"
    [ ! -d "$client" ] || return 0
    mkdir -p -- "$client" 2>/dev/null ||
        explain "cannot create $client" "无法创建游戏文件夹 $client。"
    check_way "$client"
}

# Asks the program the arguments name (the package's client, or the launcher
# run of a program of the player's folder) for its version. Sets answered:
# what it answers for --version when that is a dotted number (1.0.0.6), empty
# otherwise; and late when it did not answer within 10 s (ended then, or
# killed 5 s later when it ignores that). The program gets no lock
# descriptor: one that hung could keep the lock after this launcher.
ask_version() {
    late=
    asked=0
    answered=$(timeout -k 5 10 "$@" --version </dev/null 2>/dev/null 9>&-) || asked=$?
    case $asked in
        0) ;;
        124 | 137) late=yes answered= ;;
        *) answered= ;;
    esac
    case $answered in
        '' | .* | *. | *..* | *[!0-9.]*) answered= ;;
    esac
}

# Asks the program $1 of the player's folder (a copy, a backup) for its
# version, as ask_version does, through the package's client, which runs it
# only while the way to the folder passes: when it no longer does, the start
# ends with the reason.
ask_copy_version() {
    ask_version "$packaged" --launcher-run "$client" "$1"
    [ "$asked" != 77 ] || check_way "$client"
}

# True when $1 is a file a copy can be: a regular file, not a link.
is_plain_file() {
    [ -f "$1" ] && [ ! -L "$1" ]
}

# Explains, and ends, when the copy $1 may be run by its mode but the
# system refuses it (access(2) says so for a file system mounted noexec):
# copying it in again would not help.
explain_if_not_runnable_here() {
    case $(stat -c %A -- "$1") in
        ???[xs]*) [ -x "$1" ] && return 0 ;;
        *) return 0 ;;
    esac
    explain "the folder $client does not let programs run (its file system is mounted noexec)" \
        "游戏文件夹 $client 不允许运行程序：玩家的数据文件夹所在的分区以 noexec 方式挂载，请换一个文件夹（XDG_DATA_HOME）或去掉 noexec。"
}

# Removes the leading zeros of the number $1 (0 stays 0).
strip_zeros() {
    number=$1
    while [ "${#number}" -gt 1 ] && [ "${number#0}" != "$number" ]; do
        number=${number#0}
    done
    printf '%s' "$number"
}

# True when the dotted version $1 is newer than $2, field by field as
# numbers: 1.0.0.10 is newer than 1.0.0.9, and 1.0.1 than 1.0.0.6. Numbers of
# any length compare, the longer without leading zeros being the larger.
newer_version() {
    left=$1
    right=$2
    while [ -n "$left" ] || [ -n "$right" ]; do
        a=$(strip_zeros "${left%%.*}")
        b=$(strip_zeros "${right%%.*}")
        a=${a:-0}
        b=${b:-0}
        case $left in *.*) left=${left#*.} ;; *) left= ;; esac
        case $right in *.*) right=${right#*.} ;; *) right= ;; esac
        if [ "${#a}" -ne "${#b}" ]; then
            [ "${#a}" -gt "${#b}" ]
            return
        fi
        if [ "$a" != "$b" ]; then
            # Of two different numbers of one length, the larger sorts last.
            [ "$(printf '%s\n%s\n' "$a" "$b" | LC_ALL=C sort | tail -n 1)" = "$a" ]
            return
        fi
    done
    return 1
}

# Notes a repair: a line in launcher.log, and one for the client's log.
repaired() {
    printf '%s %s\n' "$(date '+%Y-%m-%d %H:%M:%S')" "$1" >>"$client/launcher.log" || true
    repairs="$repairs$1
"
}

# Prints the copy's backup that an unfinished update left: the one the client
# recorded in update.backup, or else the newest file named "vexlin<number>"
# (a client that recorded none); nothing when there is none.
recorded_backup() {
    name=
    if [ -f "$client/update.backup" ]; then
        IFS= read -r name <"$client/update.backup" || true
    fi
    case $name in
        '' | */* | . | ..) name= ;;
    esac
    if [ -n "$name" ] && is_plain_file "$client/$name"; then
        printf '%s' "$client/$name"
        return
    fi
    newest=
    # Every sh this runs on has test's -nt, and POSIX.1-2024 has it too.
    # shellcheck disable=SC3013
    for moved in "$client"/vexlin[0-9]*; do
        is_plain_file "$moved" || continue
        if [ -z "$newest" ] || [ "$moved" -nt "$newest" ]; then
            newest=$moved
        fi
    done
    printf '%s' "$newest"
}

# Copies the package's client in as the player's copy. The copy is written
# under a name the client's update never looks at, and renamed over the old
# one, which may be running; never into it (-T), were it a folder.
copy_package_client() {
    scratch=$client/.vexlin-copy.$$
    if ! cp -- "$packaged" "$scratch" 2>/dev/null || ! chmod 0700 -- "$scratch" ||
        ! mv -f -T -- "$scratch" "$client/vexlin"; then
        rm -f -- "$scratch"
        explain "cannot copy the client into $client" \
            "无法把游戏程序复制到 $client（磁盘可能已满）。"
    fi
    explain_if_not_runnable_here "$client/vexlin"
}

# With the lock held and no update running: puts back what an unfinished
# update left. A copy that is missing, while its backup is there, that is no
# plain file (a link), or that does not run or crashes gets its backup back
# when that runs, or else the package's client; one that is only slow to
# answer stays. No copy and no backup: a first start, which copies it in.
# Sets copy_version, the version the copy answers (empty without one), and
# copy_late, so that no copy is asked twice.
repair_copy() {
    # A copy cut short left its scratch file; none is in the making now.
    rm -f -- "$client"/.vexlin-copy.*
    if [ -d "$client/vexlin" ] && [ ! -L "$client/vexlin" ]; then
        explain "$client/vexlin is a folder, not the client" \
            "游戏文件夹里的 vexlin 是一个文件夹，不是游戏程序。请把 $client/vexlin 移走后再启动游戏。"
    fi
    backup=$(recorded_backup)
    copy_version=
    copy_late=
    state=
    if is_plain_file "$client/vexlin"; then
        explain_if_not_runnable_here "$client/vexlin"
        ask_copy_version vexlin
        copy_version=$answered
        copy_late=$late
        [ -n "$copy_version" ] || [ -n "$copy_late" ] || state="vexlin 无法运行"
    elif [ -e "$client/vexlin" ] || [ -L "$client/vexlin" ]; then
        state="vexlin 不是程序文件"
    elif [ -n "$backup" ]; then
        state="vexlin 不在"
    fi
    backup_version=
    if [ -n "$state" ] && [ -n "$backup" ]; then
        ask_copy_version "${backup##*/}"
        backup_version=$answered
    fi
    if [ -n "$backup_version" ]; then
        mv -f -T -- "$backup" "$client/vexlin"
        copy_version=$backup_version
        repaired "$state，已把升级前的备份 ${backup##*/} 放回"
    elif [ -n "$state" ] && [ -n "$package_version" ]; then
        copy_package_client
        copy_version=$package_version
        repaired "$state，已从安装包复制"
    fi
    # Whatever it named is back, or no longer needed.
    rm -f -- "$client/update.backup"
}

# Copies the package's client in as the player's copy when there is none
# that runs (copy_version, from repair_copy), or when the package's is newer.
# A copy slow to answer may well be newer: it stays.
refresh_copy() {
    [ -z "$copy_late" ] || return 0
    if [ -n "$copy_version" ] &&
        { [ -z "$package_version" ] || ! newer_version "$package_version" "$copy_version"; }; then
        return 0
    fi
    if [ -z "$package_version" ]; then
        explain "the client $packaged does not run: it answers no version" \
            "游戏程序无法运行，请重新安装游戏。"
    fi
    copy_package_client
}

# Holds the install lock, and with it repairs the copy and brings it up to
# date. False while an update of the copy goes on: the client holds the lock
# from before its download until it ends, and its setup after that.
prepare_copy() {
    status=0
    flock -n -E 75 9 || status=$?
    [ "$status" -ne 75 ] || return 1
    [ "$status" -eq 0 ] || explain "cannot lock $client/update.lock" "无法锁定 $client/update.lock。"
    repair_copy
    refresh_copy
    flock -u 9
}

# Waits for an update in progress to finish, then makes the copy ready.
# The lock's descriptor is closed again before the client starts, so that
# no client ever holds the lock on behalf of this launcher.
wait_and_prepare() {
    # As a plain exec, a failed redirection would end the shell unexplained.
    if ! { command exec 9>>"$client/update.lock"; } 2>/dev/null; then
        explain "cannot open $client/update.lock" "无法打开 $client/update.lock。"
    fi
    ask_version "$packaged"
    package_version=$answered
    polls=0
    until prepare_copy; do
        polls=$((polls + 1))
        if [ "$polls" -ge "$update_polls" ]; then
            explain "an update of the client in $client is still running (update.lock is held)" \
                "游戏正在更新，请稍后再启动。如果一直如此，请重新启动电脑。"
        fi
        sleep 0.2
    done
    exec 9>&-
}

main() {
    # The copy, its log and its settings are the player's alone.
    umask 077
    find_packaged_client
    # These start no game: the package's client answers them at once, from
    # anywhere, even while an update runs. The boss-key toggle goes to the
    # clients already running.
    case ${1:-} in
        --boss-key | --version) exec "$packaged" "$@" ;;
    esac
    find_player_folder
    make_player_folder
    repairs=
    wait_and_prepare
    cd -P -- "$client"
    if [ -n "$repairs" ]; then
        VEXLIN_LAUNCHER_REPAIRS=$repairs
        export VEXLIN_LAUNCHER_REPAIRS
    fi
    exec "$packaged" --launcher-run "$client" vexlin "$@"
}

main "$@"
