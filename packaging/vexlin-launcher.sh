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
# Installed as /usr/bin/vexlin.
set -eu

# How long a start waits for an update of the copy to finish, in polls of
# 0.2 s: about 10 s.
update_polls=50

say() {
    printf 'vexlin: %s\n' "$*" >&2
}

# Sets packaged: the package's client, found from where this launcher really
# is, so that a package unpacked into any folder works as well as /usr.
find_packaged_client() {
    self=$(readlink -f -- "$0")
    bindir=${self%/*}
    packaged=${bindir%/*}/lib/vexlin/vexlin
    if [ ! -x "$packaged" ]; then
        say "the client is not installed: no $packaged"
        exit 1
    fi
}

# Sets client: the player's folder for the copy. A relative XDG_DATA_HOME is
# no base folder, and the client runs from another folder: neither uses it.
find_player_folder() {
    case ${XDG_DATA_HOME:-} in
        /*) data_home=$XDG_DATA_HOME ;;
        *)
            unset XDG_DATA_HOME
            if [ -z "${HOME:-}" ]; then
                say "neither XDG_DATA_HOME nor HOME is set: no folder for the client"
                exit 1
            fi
            data_home=$HOME/.local/share
            ;;
    esac
    client=$data_home/vexlin/client
}

make_player_folder() {
    if ! mkdir -p -- "$client"; then
        say "cannot create $client"
        exit 1
    fi
}

# Prints the version the client $1 answers for --version when it is a dotted
# number (1.0.0.6), nothing otherwise. The client gets no lock descriptor:
# one that hung could keep the lock after this launcher.
client_version() {
    answer=$(timeout 10 "$1" --version </dev/null 2>/dev/null 9>&-) || answer=
    case $answer in
        '' | .* | *. | *..* | *[!0-9.]*) ;;
        *) printf '%s' "$answer" ;;
    esac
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

# True while the client's setup is putting an executable back: the copy's
# name is free and the client's backup of it ("vexlin1.0.0.6") is there.
setup_pending() {
    [ ! -e "$client/vexlin" ] || return 1
    for moved in "$client"/vexlin?*; do
        if [ -e "$moved" ] || [ -L "$moved" ]; then
            return 0
        fi
    done
    return 1
}

# Copies the package's client in as the player's copy when there is none,
# when it answers no version, or when the package's is newer. The copy is
# written under a name the client's update never looks at, and renamed over
# the old one, which may be running.
refresh_copy() {
    # A copy cut short left its scratch file; none is in the making now.
    rm -f -- "$client"/.vexlin-copy.*
    package_version=$(client_version "$packaged")
    if [ -e "$client/vexlin" ]; then
        copy_version=$(client_version "$client/vexlin")
        if [ -n "$copy_version" ]; then
            if [ -z "$package_version" ]; then
                return 0
            fi
            if ! newer_version "$package_version" "$copy_version"; then
                return 0
            fi
        fi
    fi
    if [ -z "$package_version" ]; then
        say "the client $packaged does not run: it answers no version"
        exit 1
    fi
    scratch=$client/.vexlin-copy.$$
    if ! cp -- "$packaged" "$scratch" || ! chmod 0700 -- "$scratch" ||
        ! mv -f -- "$scratch" "$client/vexlin"; then
        rm -f -- "$scratch"
        say "cannot copy the client into $client"
        exit 1
    fi
}

# Holds the install lock, and with it brings the copy up to date. False,
# with the reason in waiting_for, while an update of the copy goes on: the
# client holds the lock from before its download until it ends, and its
# setup puts the executable back after that.
prepare_copy() {
    status=0
    flock -n -E 75 9 || status=$?
    if [ "$status" -eq 75 ]; then
        waiting_for="an update of the client in $client is still running (update.lock is held)"
        return 1
    fi
    if [ "$status" -ne 0 ]; then
        say "cannot lock $client/update.lock"
        exit 1
    fi
    if setup_pending; then
        flock -u 9
        waiting_for="an update of the client in $client did not finish: its backup is there, $client/vexlin is not"
        return 1
    fi
    refresh_copy
    flock -u 9
}

# Waits for an update in progress to finish, then makes the copy ready.
# The lock's descriptor is closed again before the client starts, so that
# no client ever holds the lock on behalf of this launcher.
wait_and_prepare() {
    # As a plain exec, a failed redirection would end the shell unexplained.
    if ! { command exec 9>>"$client/update.lock"; } 2>/dev/null; then
        say "cannot open $client/update.lock"
        exit 1
    fi
    polls=0
    until prepare_copy; do
        polls=$((polls + 1))
        if [ "$polls" -ge "$update_polls" ]; then
            say "$waiting_for"
            exit 1
        fi
        sleep 0.2
    done
    exec 9>&-
}

main() {
    # The copy, its log and its settings are the player's alone.
    umask 077
    find_packaged_client
    # The boss-key toggle goes to clients already running: the package's
    # client sends it as well as any copy, at once, from anywhere.
    if [ "$#" -ge 1 ] && [ "$1" = --boss-key ]; then
        exec "$packaged" "$@"
    fi
    find_player_folder
    make_player_folder
    wait_and_prepare
    cd -- "$client"
    exec "$client/vexlin" "$@"
}

main "$@"
