#!/bin/sh
# Writes packaging/earlier-defaults from the history: the settings of every
# defaults.ini that a package shipped as its conffile
# (/etc/trevanta/defaults.ini, listed in packaging/conffiles), one line each,
#   <md5 of the file> <group>/<name>=<value as written>
# The postinst tells by them which lines of such a file an administrator
# chose (packaging/README.md, "Settings"). Run it from the top of the tree
# after merging a line of history that changed config/defaults.ini while the
# file was a conffile; tests/package holds the table against the history.
set -eu
out=${1:-packaging/earlier-defaults}
{
  echo "# Made by packaging/earlier-defaults.sh from the history; do not edit."
  git rev-list --full-history HEAD -- config/defaults.ini packaging/conffiles | while read -r commit; do
    if git show "$commit:packaging/conffiles" 2>/dev/null | grep -qx /etc/trevanta/defaults.ini; then
      git rev-parse "$commit:config/defaults.ini"
    fi
  done | sort -u | while read -r blob; do
    md5=$(git cat-file blob "$blob" | md5sum | cut -d' ' -f1)
    git cat-file blob "$blob" | awk -v md5="$md5" '
      { sub(/\r$/, ""); line = $0; sub(/^[ \t]+/, "", line); sub(/[ \t]+$/, "", line) }
      line == "" || line ~ /^[;#]/ { next }
      line ~ /^\[.*\]$/ { group = substr(line, 2, length(line) - 2); next }
      { eq = index(line, "="); if (eq <= 1) next
        name = substr(line, 1, eq - 1); sub(/[ \t]+$/, "", name)
        value = substr(line, eq + 1); sub(/^[ \t]+/, "", value)
        print md5 " " (group == "" ? "" : group "/") name "=" value }'
  done | sort
} > "$out"
