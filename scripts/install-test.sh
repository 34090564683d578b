#!/usr/bin/env bash
# Installs the built tree into a throwaway prefix and uses it as an ordinary user would:
# lockleaf-cli (store check with the default program password, set-username,
# generate-key) and the editor offscreen, as user nobody with a fresh HOME and
# XDG_RUNTIME_DIR when run as root. The prefix must be unchanged afterwards. Then the
# .desktop entry and the metainfo go through their validators and the Debian package is
# built and looked into.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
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
[[ -z $(ls -A "$run") ]] || fail "left in XDG_RUNTIME_DIR: $(ls -A "$run")"
as lockleaf --help | grep -qxF "In use: $data" || fail "lockleaf --help does not name $data"

step "the prefix is unchanged"
listing >"$work/after"
diff -u "$work/before" "$work/after" || fail "the prefix changed at run time"

step "validators"
desktop-file-validate "$prefix"/share/applications/*.desktop || fail "desktop-file-validate"
appstreamcli validate --no-net "$prefix"/share/metainfo/*.metainfo.xml >/dev/null || fail "appstreamcli validate"

step "cpack -G DEB"
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null) || fail "cpack"
deb=$(ls "$work"/package/lockleaf_*_*.deb)
contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/lockleaf ./usr/bin/lockleaf-cli ./usr/share/lockleaf/settingsrsa.bin \
         ./usr/share/applications/example.corvane.Lockleaf.desktop ./usr/share/metainfo/example.corvane.Lockleaf.metainfo.xml \
         ./usr/share/icons/hicolor/scalable/apps/lockleaf.svg ./usr/share/icons/hicolor/48x48/apps/lockleaf.png \
         ./usr/share/man/man1/lockleaf.1 ./usr/share/man/man1/lockleaf-cli.1; do
  grep -q " $f\$" <<<"$contents" || fail "$f missing from $(basename "$deb")"
done
dpkg-deb -f "$deb" Depends | grep -q libqt6widgets6 || fail "the package declares no Qt dependency"
step "passed ($(basename "$deb"))"
