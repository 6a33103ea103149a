#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian packages from this build folder, unpacks them into a scratch root with
# dpkg -x and checks what an office PC gets from them: the run-time dependencies, the menu
# and autostart entries, the icons, the man pages, the autostart switch, and that each
# installed program starts (--help) with Qt from the system.
# Arguments: cpack, CPackConfig.cmake, the extra run-time packages of the server and of
# the terminal (CMake lists), and the cache folder of the office install
# (install-like-an-office.sh), which then runs on the same packages.
set -euo pipefail
cpack=$1
config=$2
IFS=';' read -r -a server_runtime <<<"$3"
IFS=';' read -r -a terminal_runtime <<<"$4"
office_cache=$5

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

echo "== Packages"
if ! "$cpack" -G DEB --config "$config" -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
    cat "$scratch/cpack.log" >&2
    echo "FAIL: cpack could not build the packages" >&2
    exit 1
fi
server_deb=$(echo "$scratch"/out/vorenta_*.deb)
terminal_deb=$(echo "$scratch"/out/tellamo_*.deb)
for deb in "$server_deb" "$terminal_deb"; do
    [ -f "$deb" ] || {
        echo "FAIL: no package $deb; cpack made: $(ls "$scratch/out")" >&2
        exit 1
    }
done

# One dependency per line, without versions: "libqt6core6 (>= 6.4.0)" -> "libqt6core6".
depends_of() {
    dpkg-deb --field "$1" Depends | tr ',' '\n' | sed 's/(.*//; s/ //g' | sed '/^$/d'
}
check_depends() { # package file, then: +needed or -forbidden package names
    local deb=$1 depends
    shift
    depends=$(depends_of "$deb")
    echo "$(basename "$deb") depends on: $(echo "$depends" | tr '\n' ' ')"
    for want in "$@"; do
        case $want in
        +*) grep -qx "${want#+}" <<<"$depends" || fail "$(basename "$deb") does not depend on ${want#+}" ;;
        -*) ! grep -qx "${want#-}" <<<"$depends" || fail "$(basename "$deb") depends on ${want#-}" ;;
        esac
    done
}
# The Qt libraries and the board's QR code library come from dpkg-shlibdeps; the terminal
# has no use for the serial port or the history database.
check_depends "$server_deb" +libqt6core6 +libqt6widgets6 +libqt6network6 +libqt6serialport6 +libqrencode4 \
    "${server_runtime[@]/#/+}"
check_depends "$terminal_deb" +libqt6core6 +libqt6widgets6 +libqt6network6 -libqt6serialport6 -libqt6sql6 \
    "${terminal_runtime[@]/#/+}"

for deb in "$server_deb" "$terminal_deb"; do
    outside=$(dpkg-deb --contents "$deb" | awk '{print $6}' | grep -v '^\./usr/\(bin\|share\)/' |
        grep -vx '\./\|\./usr/\|\./usr/bin/\|\./usr/share/' || true)
    [ -z "$outside" ] || fail "$(basename "$deb") installs outside /usr/bin and /usr/share: $outside"
    dpkg -x "$deb" "$root"
done

echo "== Debian's checks"
for deb in "$server_deb" "$terminal_deb"; do
    # Errors fail the test; warnings are printed for the packager.
    lintian --fail-on error "$deb" >"$scratch/lintian.log" 2>&1 ||
        fail "lintian finds errors in $(basename "$deb"): $(cat "$scratch/lintian.log")"
    sed 's/^/  /' "$scratch/lintian.log"
    maintainer=$(dpkg-deb --field "$deb" Maintainer)
    # The changelog's newest entry is this version's, not an earlier one's.
    version=$(dpkg-deb --field "$deb" Version)
    changelog=$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - --wildcards './usr/share/doc/*/changelog.gz' | zcat | head -n 1)
    case $changelog in
    *"($version)"*) ;;
    *) fail "$(basename "$deb") has no changelog entry for $version: \"$changelog\"" ;;
    esac
    case $maintainer in
    *@localhost* | "") fail "$(basename "$deb") has no maintainer to write to: \"$maintainer\"" ;;
    esac
done

echo "== Programs"
package_version=$(dpkg-deb --field "$server_deb" Version)
windowless() { env -u LD_LIBRARY_PATH -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@"; }
programs=(Vorenta unit-simulator vorenta-autostart vorenta-board Tellamo)
for program in "${programs[@]}"; do
    binary=$root/usr/bin/$program
    [ -x "$binary" ] || {
        fail "$program is not installed"
        continue
    }
    # Libraries found by the system's loader alone: no search path into the build folder.
    if readelf -d "$binary" 2>/dev/null | grep -qE 'RPATH|RUNPATH'; then
        fail "$program carries a library search path: $(readelf -d "$binary" | grep -E 'RPATH|RUNPATH')"
    fi
    # Help and version need no display and no window system (over SSH, before a desktop).
    if ! help=$(windowless "$binary" --help 2>"$scratch/stderr"); then
        fail "$program --help failed without a display: $(cat "$scratch/stderr")"
        continue
    fi
    grep -q '^Usage: ' <<<"$help" || fail "$program --help shows no usage: $help"
    if [ "$program" != vorenta-autostart ] && [ "$program" != vorenta-board ]; then
        version=$(windowless "$binary" --version 2>&1) ||
            fail "$program --version failed without a display: $version"
        [ "$version" = "$program $package_version" ] ||
            fail "$program --version says \"$version\", not \"$program $package_version\""
    fi

    echo "== Man page of $program"
    page=$root/usr/share/man/man1/$program.1.gz
    [ -f "$page" ] || {
        fail "no man page $page"
        continue
    }
    # A page is made by running the program on the builder's machine: none of its paths.
    ! zgrep -qF -- "$HOME/" "$page" || fail "the man page of $program names the builder's home $HOME"
    warnings=$(zcat "$page" | LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z 2>&1 || true)
    [ -z "$warnings" ] || fail "the man page of $program has faults: $warnings"
    # Plain text on long lines without hyphenation, so that no option is broken in two.
    text=$(zcat "$page" | LC_ALL=C.UTF-8 groff -man -Tutf8 -P-cbou -rLL=300n -rHY=0 2>/dev/null)
    grep -q "^NAME" <<<"$text" || fail "the man page of $program has no NAME section"
    # Every option --help lists is described in the man page.
    while read -r option; do
        grep -qF -- "$option" <<<"$text" || fail "the man page of $program lacks $option"
    done < <(grep -oE -- '--[a-z][a-z-]*' <<<"$help" | sort -u)
done

# The history report is a console command too: without a history it says so.
report=$(cd "$scratch" && windowless "$root/usr/bin/Vorenta" --report 2>&1) && status=0 || status=$?
[ "$status" -eq 1 ] && grep -q 'history' <<<"$report" ||
    fail "Vorenta --report without a display and without a history: status $status, \"$report\""

# The city's database schema is there for its administrator.
[ -s "$root/usr/share/vorenta/central-schema.sql" ] &&
    grep -q 'CREATE TABLE IF NOT EXISTS calling.events' "$root/usr/share/vorenta/central-schema.sql" ||
    fail "no city database schema at /usr/share/vorenta/central-schema.sql"

echo "== Menu and autostart entries"
applications=$root/usr/share/applications
autostart_entry=$root/usr/share/vorenta/vorenta-autostart.desktop
check_entry() { # entry file, then the words its Exec line must start with
    local entry=$1 exec icon svg
    shift
    [ -f "$entry" ] || {
        fail "no entry $entry"
        return
    }
    desktop-file-validate "$entry" || fail "$(basename "$entry") is not a valid desktop entry"
    exec=$(sed -n 's/^Exec=//p' "$entry")
    [ "$exec" = "$*" ] || fail "$(basename "$entry") runs \"$exec\", not \"$*\""
    # The program takes every option the entry gives it.
    read -r -a words <<<"$exec"
    env -u LD_LIBRARY_PATH QT_QPA_PLATFORM=offscreen "$root/usr/bin/${words[0]}" \
        "${words[@]:1}" --help >/dev/null 2>"$scratch/stderr" ||
        fail "$(basename "$entry"): \"$exec\" is refused: $(cat "$scratch/stderr")"
    icon=$(sed -n 's/^Icon=//p' "$entry")
    svg=$root/usr/share/icons/hicolor/scalable/apps/$icon.svg
    if [ ! -f "$svg" ]; then
        fail "$(basename "$entry") shows icon $icon, which is not installed"
    elif ! rsvg-convert --width 48 --height 48 "$svg" -o "$scratch/$icon.png" ||
        [ ! -s "$scratch/$icon.png" ]; then
        fail "the icon $svg does not render"
    fi
}
check_entry "$applications/vorenta.desktop" Vorenta --user-data --start
check_entry "$applications/tellamo.desktop" Tellamo --user-data
check_entry "$autostart_entry" Vorenta --user-data --start
check_entry "$root/usr/share/vorenta/vorenta-board.desktop" vorenta-board
if [ -e "$root/etc/xdg/autostart" ]; then
    fail "the package turns the autostart on for every user"
fi

echo "== Autostart switch"
config=$scratch/config
switch() { XDG_CONFIG_HOME=$config "$root/usr/bin/vorenta-autostart" "$@"; }
switch on >/dev/null 2>"$scratch/stderr" || fail "vorenta-autostart on failed"
# The server needs the dialout group for the serial port: a user outside it is warned.
if id -nG | tr ' ' '\n' | grep -qx dialout; then
    [ ! -s "$scratch/stderr" ] || fail "vorenta-autostart on warns a dialout member: $(cat "$scratch/stderr")"
else
    grep -q 'dialout' "$scratch/stderr" ||
        fail "vorenta-autostart on does not warn that $(id -un) is not in the dialout group"
fi
cmp -s "$autostart_entry" "$config/autostart/vorenta.desktop" ||
    fail "vorenta-autostart on did not put the entry into $config/autostart"
switch status | grep -q '^on' || fail "vorenta-autostart status does not say on"
switch off >/dev/null || fail "vorenta-autostart off failed"
[ ! -e "$config/autostart/vorenta.desktop" ] || fail "vorenta-autostart off left the entry"
switch status | grep -qx 'off' || fail "vorenta-autostart status does not say off"
if switch sideways >/dev/null 2>&1; then
    fail "vorenta-autostart accepted an unknown command"
fi

echo "== Installed like an office"
"$(dirname "$0")/install-like-an-office.sh" "$server_deb" "$terminal_deb" "$office_cache" ||
    fail "the packages do not install and call like an office"

if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "All package checks passed."
