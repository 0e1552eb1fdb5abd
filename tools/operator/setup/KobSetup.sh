#!/bin/sh
# Tidewake setup for Linux, handed out by the operator as KobSetup.exe.
#
# The client has moved its executable aside, started this script from the
# executable's folder and is exiting. The script waits for it to end, puts the
# executable back under its own name, leaves this download's one-time login
# token in ./setup.ini (in the folder it was started in: the client reads it
# from its current folder) and starts the client again.
#
# What the client gives it, in the environment:
#   VEXLIN_BACKUP, VEXLIN_EXECUTABLE  the moved file and the executable's own
#     name (full paths). Without them, the moved file is the newest one beside
#     this script named "<name><version>".
#   VEXLIN_SETUP_NAME  this download's name, "KobSetup-<token>.exe"; without
#     it, no token is left.
#   VEXLIN_INSTALL_LOCK_FD  the descriptor holding the client's install lock.
#     The script holds it until the executable is back, so that no launcher
#     repairs the folder under it, and passes it to nothing it starts: the
#     client it starts must not hold the lock.
# The client also records its backup's name in update.backup beside the
# executable; that record goes once the executable is back.
set -eu

# The operator fills this in with a quoted word before it serves the script.
# shellcheck disable=SC1083
suffix={{suffix}}

say() {
    printf 'KobSetup: %s\n' "$*" >&2
}

# The install lock's descriptor, when the client gave one this sh can name:
# a redirection takes one digit, and 0 to 2 are the standard streams.
lock_fd=
case ${VEXLIN_INSTALL_LOCK_FD-} in
    '') ;;
    [3-9]) lock_fd=$VEXLIN_INSTALL_LOCK_FD ;;
    *)
        say "VEXLIN_INSTALL_LOCK_FD=$VEXLIN_INSTALL_LOCK_FD is no descriptor from 3 to 9: left open"
        ;;
esac

# Runs "$@" without the install lock's descriptor: the lock stays with this
# script alone.
unlocked() {
    if [ -n "$lock_fd" ]; then
        eval '"$@"' "$lock_fd>&-"
    else
        "$@"
    fi
}

# Lets the install lock go.
release_lock() {
    if [ -n "$lock_fd" ]; then
        eval "exec $lock_fd>&-"
    fi
}

# True when VEXLIN_SETUP_NAME is a name the operator gives a download:
# "KobSetup-<token>.exe", the token of letters and digits.
known_setup_name() {
    token=${VEXLIN_SETUP_NAME#KobSetup-}
    token=${token%.exe}
    case $token in
        '' | *[!0-9A-Za-z]*) return 1 ;;
    esac
    [ "$VEXLIN_SETUP_NAME" = "KobSetup-$token.exe" ]
}

# The newest file beside this script named "<name><suffix>". (Every sh this
# runs on has test's -nt and -ef, and POSIX.1-2024 has them too.)
# shellcheck disable=SC3013
newest_moved() {
    newest=
    for file in "$here"/*"$suffix"; do
        [ -f "$file" ] || continue
        [ "${file##*/}" != "$suffix" ] || continue
        if [ -z "$newest" ] || [ "$file" -nt "$newest" ]; then
            newest=$file
        fi
    done
    printf '%s' "$newest"
}

# True while some process runs the file $1.
# shellcheck disable=SC3013
running() {
    for exe in /proc/[0-9]*/exe; do
        if [ "$exe" -ef "$1" ]; then
            return 0
        fi
    done 2>/dev/null
    return 1
}

# Waits for the processes running $1 to end, for about a second at most.
wait_for_exit() {
    tries=0
    while [ "$tries" -lt 10 ] && running "$1"; do
        # A sleep without fractions waits its one second, once.
        unlocked sleep 0.1 2>/dev/null || { unlocked sleep 1; return 0; }
        tries=$((tries + 1))
    done
}

# Sets Auth_CreateBy to $1 in the [Setup] section of ./setup.ini, keeping
# every other line; the key is matched as the client matches it, in any case.
# $1 has no backslash: awk would read one as an escape.
write_token() {
    ini=./setup.ini
    source=/dev/null
    if [ -f "$ini" ]; then
        source=$ini
    fi
    scratch=$ini.new.$$
    # shellcheck disable=SC2016 # an awk program, for awk to expand
    if ! unlocked awk -v entry="Auth_CreateBy=$1" '
        function section(line) {
            sub(/^[ \t]*\[[ \t]*/, "", line)
            sub(/[ \t]*\].*$/, "", line)
            return tolower(line)
        }
        function put() {
            if (!done) printf "%s%s\n", entry, eol
            done = 1
        }
        /\r$/ { eol = "\r" }
        /^[ \t]*\[/ {
            if (in_setup) put()
            in_setup = section($0) == "setup"
            print
            next
        }
        in_setup && index($0, "=") > 0 {
            key = substr($0, 1, index($0, "=") - 1)
            gsub(/^[ \t]+|[ \t]+$/, "", key)
            if (tolower(key) == "auth_createby") {
                put()
                next
            }
        }
        { print }
        END {
            if (in_setup) put()
            if (!done) printf "[Setup]%s\n%s%s\n", eol, entry, eol
        }
    ' "$source" >"$scratch" || ! unlocked mv -- "$scratch" "$ini"; then
        unlocked rm -f -- "$scratch"
        return 1
    fi
}

# Leaves the token of VEXLIN_SETUP_NAME for the client, when it names one.
leave_token() {
    if [ -z "${VEXLIN_SETUP_NAME+set}" ]; then
        return 0
    fi
    if ! known_setup_name; then
        say "VEXLIN_SETUP_NAME=$VEXLIN_SETUP_NAME is no KobSetup-<token>.exe: no token left"
    elif ! write_token "$VEXLIN_SETUP_NAME"; then
        say "could not write ./setup.ini: the client starts without its automatic login"
    fi
}

# Starts $1 in its own session, in this folder, its output discarded, so that
# it outlives this script.
start_detached() {
    if command -v setsid >/dev/null 2>&1; then
        nohup setsid "$1" </dev/null >/dev/null 2>&1 &
    else
        nohup "$1" </dev/null >/dev/null 2>&1 &
    fi
}

# Sets moved and executable: the file to restore and the name it goes back
# to. When the client names them, they alone count: its backup may carry
# another suffix when "<name><version>" could not be freed, and a file left
# under that name is then not the one to restore.
find_moved() {
    if [ -n "${VEXLIN_BACKUP:-}" ] && [ -n "${VEXLIN_EXECUTABLE:-}" ]; then
        if [ ! -f "$VEXLIN_BACKUP" ]; then
            say "$VEXLIN_BACKUP is not a file: nothing to restore"
            return 1
        fi
        moved=$VEXLIN_BACKUP
        executable=$VEXLIN_EXECUTABLE
        return 0
    fi
    moved=$(newest_moved)
    if [ -z "$moved" ]; then
        say "no file ending in $suffix in $here: nothing to restore"
        return 1
    fi
    executable=${moved%"$suffix"}
}

here=$(CDPATH='' cd -- "$(unlocked dirname -- "$0")" && pwd)
find_moved || exit 1

wait_for_exit "$moved"
if [ -e "$executable" ] || [ -L "$executable" ]; then
    say "$executable already exists: left as it is, and $moved too"
    exit 1
fi
unlocked mv -- "$moved" "$executable"
# The executable is back: the client's record of its backup is done with.
unlocked rm -f -- "${executable%/*}/update.backup"

leave_token
release_lock
# The client starts as from its launcher, without this update's settings.
unset VEXLIN_BACKUP VEXLIN_EXECUTABLE VEXLIN_SETUP_NAME VEXLIN_INSTALL_LOCK_FD
start_detached "$executable"
exit 0
