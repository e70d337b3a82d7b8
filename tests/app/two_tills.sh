#!/usr/bin/env bash
# Two real tills on one PostgreSQL database, under a screen of their own: a table opened and
# ordered on till A shows on till B's floor; B settles it and A's floor shows the table free again.
# The floors are compared card against card (the same pixels on both), the database by its rows.
set -euo pipefail
build=$1  # the build folder (its bin/qorpos)
server=$2 # the socket folder of the tests' PostgreSQL cluster
psql=/usr/lib/postgresql/15/bin/psql
work=$(mktemp -d)
database=twotills_$$
xvfb=
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi
  "$psql" -h "$server" -U qorpos -d postgres -qc "DROP DATABASE IF EXISTS $database WITH (FORCE)" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "two tills: $*" >&2; import -window root "$work/last.png" 2>/dev/null && cp "$work/last.png" "$build/two_tills_failure.png"; exit 1; }
sql() { "$psql" -h "$server" -U qorpos -d "$database" -tAc "$1"; }
# Waits (10 s at most) until a query answers the text: what a click wrote has arrived.
until_sql() {
  for _ in $(seq 50); do
    [ "$(sql "$1")" = "$2" ] && return
    sleep 0.2
  done
  fail "$3 (\"$1\" answers \"$(sql "$1")\", not \"$2\")"
}

# A screen wide enough for both tills side by side.
n=70
while [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ]; do n=$((n + 1)); done
export DISPLAY=:$n
Xvfb "$DISPLAY" -screen 0 2700x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
export QT_QPA_PLATFORM=xcb
unset QT_QPA_PLATFORMTHEME

"$psql" -h "$server" -U qorpos -d postgres -qc "CREATE DATABASE $database" >/dev/null
for till in A B; do
  mkdir -p "$work/$till"
  cp "$build/bin/qorpos" "$work/$till/"
  cp "$build/bin/libqorpos_charts.so" "$build/bin/libqorpos_net.so" "$build/bin/libqorpos_print.so" "$work/$till/" 2>/dev/null || true
  printf '[Database]\nserver=postgresql://qorpos@localhost:5432/%s?host=%s\n[Payment]\ndefault=1\n' "$database" "$server" >"$work/$till/config.ini"
done

# The window of a till (by its process) whose title holds the text; waits for it.
window() {
  local pid=$1 title=$2 w
  for _ in $(seq 100); do
    w=$(xdotool search --all --onlyvisible --pid "$pid" --name "$title" 2>/dev/null | tail -1 || true)
    if [ -n "$w" ]; then echo "$w"; return; fi
    sleep 0.1
  done
  fail "no window \"$title\""
}
# A click at a point of a window, as its origin and the offset say.
click() {
  local w=$1 dx=$2 dy=$3 x y
  eval "$(xdotool getwindowgeometry --shell "$w")"
  xdotool mousemove $((X + dx)) $((Y + dy)) click 1
  sleep 0.4
}
# OK on the question a till asks (keys go to the window under the pointer: no window manager).
confirm() {
  local w
  w=$(window "$1" "${2:-友情提示}")
  click "$w" 20 10
  xdotool key Return
  sleep 0.5
}
# Table 01 as a till's floor shows it: the card's pixels.
card() {
  local w=$1 out=$2
  eval "$(xdotool getwindowgeometry --shell "$w")"
  xdotool mousemove 2690 990
  import -window root -crop 116x116+$((X + 20))+$((Y + 64)) +repage "$out"
}
# Puts a till's main window where the clicks expect it (once it has been placed by the program).
place() {
  local w=$1 x=$2 y=$3
  for _ in $(seq 50); do
    xdotool windowmove --sync "$w" "$x" "$y" 2>/dev/null || true
    eval "$(xdotool getwindowgeometry --shell "$w")"
    if [ "$X" = "$x" ] && [ "$Y" = "$y" ]; then sleep 0.3; eval "$(xdotool getwindowgeometry --shell "$w")"; fi
    if [ "$X" = "$x" ] && [ "$Y" = "$y" ]; then return; fi
    sleep 0.2
  done
  fail "window $w stays at $X,$Y"
}
same() { [ "$(compare -metric AE "$1" "$2" null: 2>&1 || true)" = "0" ]; }
# Waits until both floors show table 01 alike and unlike (or like) a given card.
agree() {
  local unlike=$1 like=$2
  for _ in $(seq 30); do
    card "$mainA" "$work/a.png"
    card "$mainB" "$work/b.png"
    if same "$work/a.png" "$work/b.png"; then
      if [ -n "$unlike" ] && ! same "$work/a.png" "$unlike"; then return; fi
      if [ -n "$like" ] && same "$work/a.png" "$like"; then return; fi
    fi
    sleep 0.2
  done
  fail "the floors do not agree"
}

(cd "$work/A" && exec ./qorpos >"$work/A.log" 2>&1) &
pidA=$!
pids+=("$pidA")
confirm "$pidA" # the sample tables and dishes
mainA=$(window "$pidA" "点餐系统")
(cd "$work/B" && exec ./qorpos >"$work/B.log" 2>&1) &
pidB=$!
pids+=("$pidB")
mainB=$(window "$pidB" "点餐系统")
sleep 1
place "$mainA" 10 40
place "$mainB" 1360 40
card "$mainA" "$work/free.png"
agree "" "$work/free.png"

# Till A: table 01 opened, two dishes ordered.
click "$mainA" 78 122
deskA=$(window "$pidA" "请选择操作")
click "$deskA" 574 209 # 开台
confirm "$pidA"
until_sql "SELECT stat FROM qor_desk WHERE id = 1" 1 "table 01 is not open"
click "$deskA" 980 209 # 下单点餐
orderA=$(window "$pidA" "桌位号")
sleep 1
click "$orderA" 186 101 # + 乐山钵钵鸡
click "$orderA" 186 101
click "$orderA" 396 101 # + 盐菜回锅肉
until_sql "SELECT sum(quantity) FROM qor_cart WHERE deskid = 1" 3 "the cart is not filled"
click "$orderA" 1232 669 # 确定点单
confirm "$pidA"
eval "$(xdotool getwindowgeometry --shell "$orderA")"
xdotool mousemove $((X + 1232)) $((Y + 400)) key Escape # the ordering window closed, the table's window stays
sleep 0.5
until_sql "SELECT count(*) || '|' || sum(oneprice * quantity) FROM qor_orders_detail WHERE deskid = 1 AND issettle = 0" "2|144.4" "A's order is not in the database"
agree "$work/free.png" ""
cp "$work/b.png" "$build/two_tills_ordered.png"

# Till B: the same table settled.
click "$mainB" 78 122
deskB=$(window "$pidB" "请选择操作")
click "$deskB" 778 595 # 订单结算
confirm "$pidB" "确认结算"
until_sql "SELECT count(*) || '|' || max(price) FROM qor_orders" "1|144.4" "B's settlement is not in the database"
until_sql "SELECT stat FROM qor_desk WHERE id = 1" 0 "the table is not free"
agree "" "$work/free.png"
echo "two tills agree"
