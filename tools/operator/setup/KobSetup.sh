#!/bin/sh
# Tidewake setup for Linux, handed out by the operator as KobSetup.exe.
#
# The client has moved its executable aside, started this script from the
# executable's folder and is exiting. The script waits for it to end, puts the
# executable back under its own name, leaves the one-time login token in
# ./setup.ini (in the folder it was started in: the client reads it from its
# current folder) and starts the client again.
#
# The client names the moved file and the executable's own name in
# VEXLIN_BACKUP and VEXLIN_EXECUTABLE (full paths). Without them, the moved
# file is the newest one beside this script named "<name><version>".
set -eu

# The operator fills these in with quoted words before it serves the script.
# shellcheck disable=SC1083
token={{token}}
# shellcheck disable=SC1083
suffix={{suffix}}

say() {
    printf 'KobSetup: %s\n' "$*" >&2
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
        sleep 0.1 2>/dev/null || { sleep 1; return 0; }
        tries=$((tries + 1))
    done
}

# Sets Auth_CreateBy in the [Setup] section of ./setup.ini, keeping every
# other line; the key is matched as the client matches it, in any case.
write_token() {
    ini=./setup.ini
    source=/dev/null
    if [ -f "$ini" ]; then
        source=$ini
    fi
    scratch=$ini.new.$$
    if ! ENTRY="Auth_CreateBy=KobSetup-$token.exe" awk '
        function section(line) {
            sub(/^[ \t]*\[[ \t]*/, "", line)
            sub(/[ \t]*\].*$/, "", line)
            return tolower(line)
        }
        function put() {
            if (!done) printf "%s%s\n", ENVIRON["ENTRY"], eol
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
            if (!done) printf "[Setup]%s\n%s%s\n", eol, ENVIRON["ENTRY"], eol
        }
    ' "$source" >"$scratch" || ! mv -- "$scratch" "$ini"; then
        rm -f -- "$scratch"
        return 1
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

here=$(CDPATH='' cd -- "$(dirname -- "$0")" && pwd)
find_moved || exit 1

wait_for_exit "$moved"
if [ -e "$executable" ] || [ -L "$executable" ]; then
    say "$executable already exists: left as it is, and $moved too"
    exit 1
fi
mv -- "$moved" "$executable"

if ! write_token; then
    say "could not write ./setup.ini: the client starts without its automatic login"
fi
# The client starts as from its launcher, without this update's paths.
unset VEXLIN_BACKUP VEXLIN_EXECUTABLE
start_detached "$executable"
exit 0
