#!/usr/bin/env bash
# The Debian package made from this build: lintian finds no error, it unpacks into a scratch root
# with both programs, the desktop entry, the icons and the documents, and the program started from
# there (headless, a home of its own) reaches its main window with its data in
# ~/.local/share/brelvaware and no copy of itself.
set -euo pipefail
build=$1
work=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

cpack -G DEB -B "$work/pkg" --config "$build/CPackConfig.cmake" >/dev/null
deb=$(ls "$work"/pkg/qorpos_*_*.deb)
case "$(basename "$deb")" in qorpos_[0-9]*.[0-9]*_*.deb) ;; *) echo "unexpected package name: $deb"; exit 1 ;; esac
# No error and no warning; every program and module bound at start (bindnow).
lintian --fail-on error,warning "$deb" 2> >(grep -v 'root privileges' >&2)
if lintian -I "$deb" 2>/dev/null | grep -E 'hardening-no-bindnow|hardening-no-relro'; then echo "a file of the package is not hardened"; exit 1; fi

dpkg -x "$deb" "$work/root"
for f in usr/bin/qorpos usr/bin/qorpos-update usr/share/applications/qorpos.desktop \
         usr/share/icons/hicolor/scalable/apps/qorpos.svg usr/share/icons/hicolor/48x48/apps/qorpos.png \
         usr/share/icons/hicolor/256x256/apps/qorpos.png usr/share/doc/qorpos/copyright usr/share/doc/qorpos/changelog.gz \
         usr/share/man/man1/qorpos.1.gz usr/share/man/man1/qorpos-update.1.gz; do
  [ -f "$work/root/$f" ] || { echo "missing from the package: $f"; exit 1; }
done
[ ! -e "$work/root/usr/bin/update" ] || { echo "the updater is installed as the generic command update"; exit 1; }
grep -q '^Exec=qorpos$' "$work/root/usr/share/applications/qorpos.desktop"
grep -q '^Icon=qorpos$' "$work/root/usr/share/applications/qorpos.desktop"
dpkg-deb -f "$deb" Depends | grep -q 'fonts-noto-cjk' || { echo "the fonts are not dependencies"; exit 1; }

# A restaurant with one table already: the first start asks nothing.
home=$work/home
data=$home/.local/share/brelvaware
mkdir -p "$data" "$work/run"
chmod 700 "$work/run"
sqlite3 "$data/qorpos.db" "CREATE TABLE qor_desk ([id] INTEGER PRIMARY KEY,[title] VARCHAR(255),[bh] VARCHAR(50),[nums] INTEGER DEFAULT 0,[price] REAL DEFAULT 0.00,[cid] INTEGER DEFAULT 0,[sort] INTEGER DEFAULT 0,[fwy] VARCHAR(50),[gldesk] VARCHAR(250),[yj] REAL DEFAULT 0.00,[ydtruename] VARCHAR(250),[ydtel] VARCHAR(100),[istest] INTEGER DEFAULT 0,[stat] INTEGER DEFAULT 0,[deleted] tinyint(1) DEFAULT 0,[addtime] integer); INSERT INTO qor_desk (title, bh) VALUES ('桌位01', '01');"

HOME=$home XDG_RUNTIME_DIR=$work/run QT_QPA_PLATFORM=offscreen "$work/root/usr/bin/qorpos" >"$work/out.log" 2>&1 &
pid=$!
# The backup of the day is made once the main window is on screen.
for _ in $(seq 1 200); do
  if compgen -G "$data/backup/qorpos-*.db" >/dev/null; then break; fi
  if ! kill -0 "$pid" 2>/dev/null; then echo "the installed program ended:"; cat "$work/out.log"; exit 1; fi
  sleep 0.1
done
compgen -G "$data/backup/qorpos-*.db" >/dev/null || { echo "the main window never came (no backup of the start)"; cat "$work/out.log"; exit 1; }
kill -0 "$pid"
# A till on the embedded file without accounts loads neither the server's client library, the
# network and serial links, the printing libraries nor libsodium at start; the modules they are in
# are installed for when they are used.
if grep -E 'libpq\.so|libQt6Network|libQt6HttpServer|libqrencode|libQt6SerialPort|libQt6PrintSupport|libqorpos_net|libqorpos_print|libqorpos_web|libsodium' "/proc/$pid/maps" >/dev/null; then
  echo "libraries loaded at start that this till does not use:"
  grep -oE '[^/ ]*(libpq|libQt6Network|libQt6HttpServer|libqrencode|libQt6SerialPort|libQt6PrintSupport|libqorpos_net|libqorpos_print|libqorpos_web|libsodium)[^ ]*' "/proc/$pid/maps" | sort -u; exit 1
fi
for module in libqorpos_net.so libqorpos_print.so libqorpos_web.so; do
  compgen -G "$work/root/usr/lib/*-linux-gnu*/qorpos/$module" >/dev/null || { echo "the module $module is not installed"; exit 1; }
done
dpkg-deb -f "$deb" Depends | grep -q 'libqt6network6' || { echo "the network module's libraries are not dependencies"; exit 1; }
dpkg-deb -f "$deb" Depends | grep -q 'libpq5' || { echo "libpq5 is not a dependency"; exit 1; }
dpkg-deb -f "$deb" Depends | grep -q 'libsodium23' || { echo "libsodium23 is not a dependency"; exit 1; }
[ ! -e "$data/qorpos" ] || { echo "the installed program copied itself into the data folder"; exit 1; }
[ "$(sqlite3 "$data/qorpos.db" "SELECT count(*) FROM sqlite_master WHERE name IN ('qor_shift', 'qor_orders', 'qor_member_log')")" = 3 ]
[ ! -e "$work/root/usr/bin/qorpos.db" ] && [ ! -e "$work/root/usr/bin/config.ini" ]
# A shutdown's SIGTERM closes the program as its close box does: the day's last backup, then the end.
touch -d '2 minutes ago' "$data"/backup/qorpos-*.db # the close's backup may take the start's name (same minute)
kill -TERM "$pid"
for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then echo "SIGTERM did not close the program"; exit 1; fi
pid=
newest=$(ls -t "$data"/backup/qorpos-*.db | head -1)
[ -n "$(find "$newest" -newermt '1 minute ago')" ] || { echo "no backup was made when the program was asked to end"; ls -l "$data/backup"; exit 1; }
echo "package ok: $(basename "$deb")"
