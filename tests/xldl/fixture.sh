#!/bin/sh
# fixture.sh start|stop DIR - what the engine's tests need around them, for one ctest run:
#   nginx on a free 127.0.0.1 port (DIR/port) serving generated files from DIR/data (their SHA-256 beside
#   them as NAME.sha256), and a tiny size-limited filesystem (a loop-mounted ext2 image, or a tmpfs with a
#   size limit where loop devices are not available) whose directory is named in DIR/tiny.path.
#   https from the same nginx for the host name localhost (Wine's WinHTTP does not match certificates for
#   IP addresses): a certificate authority made here with openssl (DIR/tls/ca.pem; the win32 tests make
#   their Wine prefix trust it with quillet-trust-ca), a server with a good certificate (DIR/https.port)
#   and three with certificates that must be refused: expired (https-expired.port), issued for another
#   host (https-wronghost.port) and issued by an authority nobody trusts (https-unknown.port).
#   Under Wine (WINEPREFIX set) also a network share: \\localhost\<name> is DIR/share, named in DIR/unc.path.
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
    rm -f "$dir/port" "$dir"/https*.port "$dir/unc.path"
    if [ -n "${WINEPREFIX:-}" ]; then rm -f "$WINEPREFIX/dosdevices/unc/localhost/xldl-$(echo "$dir" | cksum | cut -d' ' -f1)"; fi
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
gen r64.bin 67108864 05

# ---- certificates: made once per fixture directory, valid 2020-2040 except the expired one -------------
tls="$dir/tls"
cert() {  # cert NAME CN SAN ISSUER START END
    openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "$tls/$1.key" -out "$tls/$1.csr" \
        -subj "/CN=$2" 2>/dev/null || return 1
    rm -rf "$tls/db"; mkdir -p "$tls/db"; : >"$tls/db/index.txt"; echo 1000 >"$tls/db/serial"
    cat >"$tls/ca.cnf" <<CNF
[ca]
default_ca = d
[d]
database = $tls/db/index.txt
serial = $tls/db/serial
new_certs_dir = $tls/db
default_md = sha256
policy = p
copy_extensions = none
unique_subject = no
[p]
commonName = supplied
[ext]
basicConstraints = CA:FALSE
keyUsage = critical,digitalSignature,keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = $3
CNF
    openssl ca -batch -config "$tls/ca.cnf" -cert "$tls/$4.pem" -keyfile "$tls/$4.key" -in "$tls/$1.csr" \
        -out "$tls/$1.pem" -extensions ext -startdate "$5" -enddate "$6" -notext >/dev/null 2>&1
}
if [ ! -s "$tls/unknown.pem" ]; then
    rm -rf "$tls"; mkdir -p "$tls"
    for ca in ca:"Quillet loopback test CA" other-ca:"Quillet untrusted test CA"; do
        openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "$tls/${ca%%:*}.key" \
            -out "$tls/${ca%%:*}.pem" -days 3650 -subj "/CN=${ca#*:}" -addext "basicConstraints=critical,CA:TRUE" \
            -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
    done
    cert good localhost DNS:localhost ca 20200101000000Z 20400101000000Z &&
        cert expired localhost DNS:localhost ca 20200101000000Z 20200201000000Z &&
        cert wronghost other.example DNS:other.example ca 20200101000000Z 20400101000000Z &&
        cert unknown localhost DNS:localhost other-ca 20200101000000Z 20400101000000Z ||
        { echo "fixture: openssl could not make the test certificates" >&2; rm -rf "$tls"; exit 1; }
fi

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
port=$(free_port); sport=$(free_port); xport=$(free_port); wport=$(free_port); uport=$(free_port)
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
    location ~ ^/to-https/(.*)\$ { return 302 https://localhost:$sport/f/\$1; }
  }
  server {
    listen 127.0.0.1:$sport ssl;
    ssl_certificate $tls/good.pem; ssl_certificate_key $tls/good.key;
    location /f/ { alias $dir/data/; }
    location /t/ { alias $dir/data/; limit_rate 2m; }
    location /s/ { alias $dir/data/; limit_rate 64k; }
    location = /echo { default_type text/plain; return 200 "\$request_method \$content_length \$content_type\\n"; }
  }
  server { listen 127.0.0.1:$xport ssl; ssl_certificate $tls/expired.pem; ssl_certificate_key $tls/expired.key;
           location /f/ { alias $dir/data/; } }
  server { listen 127.0.0.1:$wport ssl; ssl_certificate $tls/wronghost.pem; ssl_certificate_key $tls/wronghost.key;
           location /f/ { alias $dir/data/; } }
  server { listen 127.0.0.1:$uport ssl; ssl_certificate $tls/unknown.pem; ssl_certificate_key $tls/unknown.key;
           location /f/ { alias $dir/data/; } }
}
CONF
nginx -p "$dir/ngx" -c "$dir/ngx/nginx.conf" -e "$dir/ngx/logs/error.log" || { echo "fixture: nginx did not start" >&2; exit 1; }
i=0
while [ $i -lt 50 ]; do
    curl -s -o /dev/null -r 0-0 "http://127.0.0.1:$port/f/one.bin" && break
    sleep 0.1; i=$((i+1))
done
echo "$port" >"$dir/port"
echo "$sport" >"$dir/https.port"
echo "$xport" >"$dir/https-expired.port"
echo "$wport" >"$dir/https-wronghost.port"
echo "$uport" >"$dir/https-unknown.port"

# a network share for the Windows tests: Wine maps \\server\share to dosdevices/unc/server/share
if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX/dosdevices" ]; then
    share="xldl-$(echo "$dir" | cksum | cut -d' ' -f1)"
    mkdir -p "$dir/share" "$WINEPREFIX/dosdevices/unc/localhost"
    ln -sfn "$dir/share" "$WINEPREFIX/dosdevices/unc/localhost/$share"
    printf '\\\\localhost\\%s' "$share" >"$dir/unc.path"
fi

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
