#!/usr/bin/env bash
# Installs the built tree into a throwaway prefix and uses it as an ordinary user would:
# lockleaf-cli (store check with the default program password, set-username,
# generate-key) and the editor offscreen, as user nobody with a fresh HOME and
# XDG_RUNTIME_DIR when run as root. The prefix must be unchanged afterwards. Then the
# .desktop entry and the metainfo go through their validators, the MIME type of message
# files is asked of xdg-mime in a throwaway data home, and the Debian package is built,
# looked into and checked by lintian.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
app=example.corvane.Lockleaf.desktop  # the menu entry's desktop id
build=${LOCKLEAF_BUILD_DIR:-$root/build}
build=$(cd "$build" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 0755 "$work"
prefix=$work/prefix
step() { printf 'install-test: %s\n' "$*"; }
fail() { printf 'install-test: FAILED: %s\n' "$*" >&2; exit 1; }

step "cmake --install into $prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
chmod -R a+rX "$prefix"

listing() { (cd "$prefix" && find . -printf '%p %M %s %u\n' | sort && find . -type f -exec sha256sum {} + | sort -k2); }
listing >"$work/before"

# The user: nobody when we are root, else ourselves; either way a home and a runtime
# folder that nothing else has touched.
home=$work/home
run=$work/run
mkdir -p "$home" "$run"
chmod 0700 "$run"
if [[ $(id -u) -eq 0 ]]; then
  chown nobody:nogroup "$home" "$run"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
else
  as_user=()
fi
user_env=(env -i "HOME=$home" "XDG_RUNTIME_DIR=$run" "PATH=$prefix/bin:/usr/bin:/bin" "LANG=C.UTF-8")
as() { "${as_user[@]}" "${user_env[@]}" "$@"; }

password=$(sed -n 's/^LOCKLEAF_DEFAULT_PROGRAM_PASSWORD:STRING=//p' "$build/CMakeCache.txt")
printf '%s\n' "$password" >"$home/password"
[[ $(id -u) -eq 0 ]] && chown nobody:nogroup "$home/password"
pw=(--program-password-file "$home/password")
data=$home/.local/share/Lockleaf

step "lockleaf-cli as $("${as_user[@]}" id -un)"
as lockleaf-cli --help | grep -qxF -- "--data-dir overrides it. In use: $data" || fail "--help does not name $data"
as lockleaf-cli store check "${pw[@]}" || fail "store check with the default program password"
as lockleaf-cli store set-username installtest "${pw[@]}" || fail "store set-username"
as lockleaf-cli store generate-key --bits 1024 "${pw[@]}" >/dev/null || fail "store generate-key"
as lockleaf-cli store show "${pw[@]}" | grep -q installtest || fail "store show does not show the user name"
[[ $(stat -c %a "$data") == 700 ]] || fail "data folder is not 0700"
[[ $(stat -c %a "$data/settingsrsa.bin") == 600 ]] || fail "key store is not 0600"

step "lockleaf offscreen"
as env QT_QPA_PLATFORM=offscreen LOCKLEAF_QUIT_WHEN_SHOWN=1 lockleaf | grep -q shown-after-ms || fail "the editor did not come up"
[[ -f $data/settings.ini ]] || fail "the editor wrote no settings under HOME"
# A first start wraps words and shows the attachments panel.
for key in WordWrap=-1 ShowAttachments=-1 KeepRecentFiles=-1; do
  grep -qxF "$key"$'\r' "$data/settings.ini" || fail "a first start did not write $key"
done
[[ -z $(ls -A "$run") ]] || fail "left in XDG_RUNTIME_DIR: $(ls -A "$run")"
as lockleaf --help | grep -qxF "In use: $data" || fail "lockleaf --help does not name $data"

step "the prefix is unchanged"
listing >"$work/after"
diff -u "$work/before" "$work/after" || fail "the prefix changed at run time"

step "validators"
desktop-file-validate "$prefix"/share/applications/*.desktop || fail "desktop-file-validate"
appstreamcli validate --no-net "$prefix"/share/metainfo/*.metainfo.xml >/dev/null || fail "appstreamcli validate"
grep -qF '<mediatype>application/x-lockleaf-message</mediatype>' "$prefix"/share/metainfo/*.metainfo.xml ||
  fail "the metainfo does not name the message file type"

# The installed MIME package and menu entry, and nothing else of ours, in a data home of
# their own with the caches a desktop would build; the system's types stay visible.
step "MIME type of message files"
xdg=$work/xdg
mkdir -p "$xdg/data/mime/packages" "$xdg/data/applications" "$xdg/config" "$xdg/config-dirs"
cp "$prefix"/share/mime/packages/*.xml "$xdg/data/mime/packages/"
cp "$prefix"/share/applications/*.desktop "$xdg/data/applications/"
update-mime-database "$xdg/data/mime" || fail "update-mime-database"
XDG_DATA_HOME="$xdg/data" update-desktop-database "$xdg/data/applications" || fail "update-desktop-database"
mime() {
  env -i "HOME=$home" "PATH=/usr/bin:/bin" "XDG_DATA_HOME=$xdg/data" "XDG_DATA_DIRS=/usr/share" \
    "XDG_CONFIG_HOME=$xdg/config" "XDG_CONFIG_DIRS=$xdg/config-dirs" xdg-mime query "$@" 2>/dev/null
}
printf '<?xml version="1.0" encoding="UTF-8"?>\n<Root>\n  <MessageBoard>not ours</MessageBoard>\n</Root>\n' \
  >"$work/other.xml"
printf '<?xml version="1.0"?>\n<Message>\n  <Type>2</Type>\n</Message>\n' >"$work/bare-message.xml"
while read -r file expected; do
  got=$(mime filetype "$file")
  [[ $got == "$expected" ]] || fail "xdg-mime filetype of $(basename "$file"): $got, not $expected"
done <<EOF_FILES
$root/tests/data/msg_type1_basic.xml application/x-lockleaf-message
$root/tests/data/msg_type0_to_alice.xml application/x-lockleaf-message
$work/bare-message.xml application/x-lockleaf-message
$work/other.xml application/xml
EOF_FILES
[[ $(mime default application/x-lockleaf-message) == "$app" ]] || fail "$app does not open message files"
for type in text/plain application/xml; do
  [[ $(mime default "$type") != *Lockleaf* ]] || fail "$app claims $type"
done

step "cpack -G DEB"
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null) || fail "cpack"
deb=$(ls "$work"/package/lockleaf_*_*.deb)
contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/lockleaf ./usr/bin/lockleaf-cli ./usr/share/lockleaf/settingsrsa.bin \
         ./usr/share/applications/$app ./usr/share/metainfo/example.corvane.Lockleaf.metainfo.xml \
         ./usr/share/mime/packages/lockleaf.xml \
         ./usr/share/icons/hicolor/scalable/apps/lockleaf.svg ./usr/share/icons/hicolor/48x48/apps/lockleaf.png \
         ./usr/share/man/man1/lockleaf.1.gz ./usr/share/man/man1/lockleaf-cli.1.gz \
         ./usr/share/doc/lockleaf/copyright ./usr/share/doc/lockleaf/changelog.gz; do
  grep -q " $f\$" <<<"$contents" || fail "$f missing from $(basename "$deb")"
done
dpkg-deb -f "$deb" Depends | grep -q libqt6widgets6 || fail "the package declares no Qt dependency"
dpkg-deb -f "$deb" Recommends | grep -qw xdg-utils || fail "the package does not recommend xdg-utils"

# The changelog's newest entry is this version, and the pages open with man as shipped.
unpacked=$work/unpacked
dpkg-deb -x "$deb" "$unpacked"
version=$(dpkg-deb -f "$deb" Version)
zcat "$unpacked/usr/share/doc/lockleaf/changelog.gz" | sed -n 1p | grep -qF "lockleaf ($version) " ||
  fail "the changelog's newest entry is not version $version"
for page in lockleaf lockleaf-cli; do
  man -l "$unpacked/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null | grep . && fail "man reports trouble in $page.1.gz"
  man -l "$unpacked/usr/share/man/man1/$page.1.gz" 2>/dev/null | grep "^NAME" >/dev/null || fail "$page.1.gz does not read as a page"
done

step "lintian"
# Errors fail the test; warnings are printed for whoever looks next.
lintian --fail-on error --tag-display-limit 0 "$deb" 2> >(grep -v 'root privileges' >&2) || fail "lintian reports errors"
step "passed ($(basename "$deb"))"
