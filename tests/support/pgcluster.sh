#!/bin/bash
# The tests' own PostgreSQL cluster for the suites that run on the server: started once before
# them (initdb into a scratch folder, the server on a Unix socket there, no TCP, trust for the one
# local user) and stopped after them. Run as root, the server runs as the postgres user.
set -euo pipefail
command=$1
dir=$2
durable=${3:-} # "durable": every commit on disk, as a restaurant's server runs (the benchmark)
bin=/usr/lib/postgresql/15/bin
as_server() {
  if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
stop() {
  if [ -f "$dir/data/postmaster.pid" ]; then
    as_server "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null || true
  fi
  rm -rf "$dir"
}
case "$command" in
start)
  stop
  mkdir -p "$dir"
  if [ "$(id -u)" = 0 ]; then chown postgres:postgres "$dir"; fi
  as_server "$bin/initdb" -D "$dir/data" -A trust -U qorpos -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log"
  options="-k $dir -c listen_addresses= -p 5432 -c max_connections=300"
  if [ "$durable" != durable ]; then options="$options -c fsync=off -c synchronous_commit=off -c full_page_writes=off"; fi
  as_server "$bin/pg_ctl" -D "$dir/data" -l "$dir/log" -w -o "$options" start >/dev/null
  ;;
stop)
  stop
  ;;
esac
