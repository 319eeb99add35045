#!/usr/bin/env bash
# manpage_check.sh PAGE.1.gz SOURCE_DIR SECTION...
# A manual page: lexgrog finds its NAME line, man renders it without a warning, none of
# the command-line parser's notation reached it, and each SECTION given is there. The emulator's
# page also names every control command of the control parser and every ready scenario.
# Exit 77 (skipped) when man or lexgrog is not installed.
set -uo pipefail
page=$1 source=$2
shift 2
for tool in man lexgrog; do
    command -v "$tool" >/dev/null || { echo "no $tool here: skipped"; exit 77; }
done
[ -s "$page" ] || { echo "no page $page"; exit 1; }
failed=0
fail() {
    echo "$(basename "$page"): $*"
    failed=1
}

lexgrog "$page" >/dev/null || fail "lexgrog finds no NAME line: $(lexgrog "$page" 2>&1)"
warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man --warnings: $warnings"

roff=$(zcat "$page")
text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l "$page" 2>/dev/null | col -b)
for artefact in '\-h\fR,\-\-help' 'Excludes:' 'Needs:' 'INT in [' 'FLOAT in [' '[Option Group:' \
    'REQUIRED' ' TEXT' 'Print this help message and exit'; do
    case $roff in *"$artefact"*) fail "holds the parser's '$artefact'" ;; esac
done
for section in "$@"; do
    grep -qx "\.SH \"\{0,1\}$section\"\{0,1\}" <<<"$roff" || fail "has no section $section"
done

if [[ $(basename "$page") == crate-emulator.* ]]; then
    # The parser's commands: every `name == "..."` it compares a line's first word with.
    mapfile -t commands < <(sed -n 's/.*name == "\([a-z-]*\)".*/\1/p' "$source/emulator/src/server/control_line.cpp")
    [ ${#commands[@]} -ge 5 ] || fail "found no control commands in control_line.cpp"
    control=$(sed -n '/^CONTROL COMMANDS/,/^[A-Z]/p' <<<"$text")
    for command in "${commands[@]}"; do
        grep -Eq "^ {7}$command( |$)" <<<"$control" || fail "CONTROL COMMANDS has no $command"
    done
    scenarios=$(sed -n '/^READY SCENARIOS/,/^[A-Z]/p' <<<"$text")
    for file in "$source"/emulator/scenarios/*.json; do
        name=$(basename "$file" .json)
        grep -Eq "^ {7}(.*, )?$name(,|$| )" <<<"$scenarios" || fail "READY SCENARIOS has no $name"
    done
fi
exit $failed
