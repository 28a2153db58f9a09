#!/bin/sh
# fixture.sh start|stop DIR - what the engine's tests need around them, for one ctest run:
#   nginx on a free 127.0.0.1 port (DIR/port) serving generated files from DIR/data (their SHA-256 beside
#   them as NAME.sha256), and a tiny size-limited filesystem (a loop-mounted ext2 image, or a tmpfs with a
#   size limit where loop devices are not available) whose directory is named in DIR/tiny.path.
set -u
cmd=${1:?start|stop}
dir=${2:?fixture directory}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

stop() {
    if [ -s "$dir/ngx/nginx.pid" ]; then
        kill -QUIT "$(cat "$dir/ngx/nginx.pid")" 2>/dev/null
        i=0; while [ $i -lt 50 ] && [ -s "$dir/ngx/nginx.pid" ] && kill -0 "$(cat "$dir/ngx/nginx.pid")" 2>/dev/null; do sleep 0.1; i=$((i+1)); done
    fi
    rm -f "$dir/port"
    if mountpoint -q "$dir/tiny" 2>/dev/null; then umount "$dir/tiny" 2>/dev/null || umount -l "$dir/tiny"; fi
    rm -f "$dir/tiny.path" "$dir/tiny.img"
}

gen() {  # gen NAME BYTES KEY: deterministic content (AES-128-CTR keystream of a fixed key)
    f="$dir/data/$1"
    if [ ! -s "$f.sha256" ] || [ "$(stat -c %s "$f" 2>/dev/null)" != "$2" ]; then
        ( openssl enc -aes-128-ctr -nosalt -K "$3" -iv 00000000000000000000000000000000 -in /dev/zero 2>/dev/null |
          head -c "$2" ) >"$f"
        sha256sum "$f" | cut -d' ' -f1 >"$f.sha256"
    fi
}

case "$cmd" in
stop) stop; exit 0 ;;
start) ;;
*) echo "usage: fixture.sh start|stop DIR" >&2; exit 2 ;;
esac

stop
mkdir -p "$dir/data" "$dir/ngx/logs" "$dir/ngx/tmp"
gen empty.bin 0 00
gen one.bin 1 01
gen small.bin 204800 02
gen mid.bin 25165824 03
gen big.bin 1073741824 04

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
cat >"$dir/ngx/nginx.conf" <<CONF
user root;
worker_processes 2;
pid $dir/ngx/nginx.pid;
error_log $dir/ngx/logs/error.log warn;
events { worker_connections 1024; }
http {
  default_type application/octet-stream;
  access_log $dir/ngx/logs/access.log;
  sendfile on; keepalive_timeout 65; keepalive_requests 10000;
  client_body_temp_path $dir/ngx/tmp/body; proxy_temp_path $dir/ngx/tmp/proxy;
  fastcgi_temp_path $dir/ngx/tmp/fcgi; uwsgi_temp_path $dir/ngx/tmp/uwsgi; scgi_temp_path $dir/ngx/tmp/scgi;
  server {
    listen 127.0.0.1:$port;
    location /f/ { alias $dir/data/; }
    location /t/ { alias $dir/data/; limit_rate 2m; }
  }
}
CONF
nginx -p "$dir/ngx" -c "$dir/ngx/nginx.conf" -e "$dir/ngx/logs/error.log" || { echo "fixture: nginx did not start" >&2; exit 1; }
i=0
while [ $i -lt 50 ]; do
    curl -s -o /dev/null -r 0-0 "http://127.0.0.1:$port/f/one.bin" && break
    sleep 0.1; i=$((i+1))
done
echo "$port" >"$dir/port"

mkdir -p "$dir/tiny"
truncate -s 8M "$dir/tiny.img"
if mke2fs -q -F "$dir/tiny.img" >/dev/null 2>&1 && mount -o loop "$dir/tiny.img" "$dir/tiny" 2>/dev/null; then
    chmod 777 "$dir/tiny"
    echo "$dir/tiny" >"$dir/tiny.path"
elif mount -t tmpfs -o size=8m tmpfs "$dir/tiny" 2>/dev/null; then
    echo "$dir/tiny" >"$dir/tiny.path"
    echo "fixture: no loop device; the tiny disk is a tmpfs of 8 MiB" >&2
else
    echo "fixture: no tiny filesystem could be mounted; the full-disk tests will skip" >&2
fi
echo "fixture: nginx on 127.0.0.1:$port"
exit 0
