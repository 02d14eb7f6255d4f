#!/usr/bin/env bash
# The MCP endpoint's HTTP rules on a real velbra-core, checked with curl (and, where the exact
# bytes matter, a raw connection): initialize, 405 with Allow, 411, 413, 400, 408 after about
# 5 s, 202 for a notification and the 25-byte interim 100 Continue.
set -euo pipefail
core="$1"
dir="$(mktemp -d)"
port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
mkfifo "$dir/in"
"$core" < "$dir/in" > /dev/null 2> "$dir/stderr" &
core_pid=$!
exec 3> "$dir/in"
cleanup() {
  exec 3>&- || true
  wait "$core_pid" || true
  rm -rf "$dir"
}
trap cleanup EXIT
printf '{"userDataPath":"%s","appVersion":"1.2.3","debugPort":%s}\n' "$dir/data" "$port" >&3

endpoint="$dir/data/run/debug-endpoint.json"
for _ in $(seq 200); do [ -s "$endpoint" ] && break; sleep 0.1; done
token="$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["token"])' "$endpoint")"
url="http://127.0.0.1:$port/mcp"
auth="Authorization: Bearer $token"
failures=0
passed=0

check() {  # name, expected, actual
  if [ "$2" == "$3" ]; then
    passed=$((passed + 1))
  else
    echo "FAIL $1: expected [$2], got [$3]"
    failures=$((failures + 1))
  fi
}
status() { curl -s -o /dev/null -w '%{http_code}' "$@"; }

reply="$(curl -s -H "$auth" -H 'Content-Type: application/json' -d \
  '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05","capabilities":{},"clientInfo":{"name":"curl","version":"1"}}}' "$url")"
check "initialize answers its own version to an older one" '"2025-11-25"' \
  "$(python3 -c 'import json, sys; print(json.dumps(json.loads(sys.argv[1])["result"]["protocolVersion"]))' "$reply")"
check "no token" 401 "$(status -d '{}' "$url")"
check "no token: the challenge" 'www-authenticate: Bearer realm="velbra"' \
  "$(curl -s -D - -o /dev/null -d '{}' "$url" | tr -d '\r' | grep -i '^www-authenticate:' | sed 's/^[Ww][Ww][Ww]-[Aa]uthenticate:/www-authenticate:/')"
check "GET" 405 "$(status -H "$auth" "$url")"
check "Allow header" "allow: POST" "$(curl -s -D - -o /dev/null -H "$auth" "$url" | tr -d '\r' | grep -i '^allow:' | sed 's/^[Aa]llow:/allow:/')"
check "chunked" 411 "$(status -H "$auth" -H 'Transfer-Encoding: chunked' -d '{}' "$url")"
check "too large" 413 "$(status -H "$auth" -H 'Content-Length: 4194305' "$url" -X POST)"
check "bad length" 400 "$(status -H "$auth" -H 'Content-Length: 12a' "$url" -X POST)"
check "notification" 202 "$(status -H "$auth" -d '{"jsonrpc":"2.0","method":"notifications/initialized"}' "$url")"
check "batch" 400 "$(status -H "$auth" -d '[]' "$url")"
check "other host" 403 "$(status -H "$auth" -H 'Host: example.com' -d '{}' "$url")"
check "foreign page" 403 "$(status -H "$auth" -H 'Origin: http://example.com' -d '{}' "$url")"
check "this server's own page" 202 "$(status -H "$auth" -H "Origin: http://127.0.0.1:$port" -d '{"jsonrpc":"2.0","method":"x"}' "$url")"

start=$(date +%s%N)
slow="$(status -H "$auth" -H 'Content-Length: 100' -d '{"jsonrpc"' "$url")"
elapsed=$(( ($(date +%s%N) - start) / 1000000 ))
check "slow body" 408 "$slow"
check "slow body after about 5 s" 1 "$(( elapsed >= 4500 && elapsed < 8000 ))"

# The interim reply, byte for byte, before the body is sent.
body='{"jsonrpc":"2.0","id":2,"method":"ping"}'
exec 5<> "/dev/tcp/127.0.0.1/$port"
printf 'POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:%s\r\n%s\r\nExpect: 100-continue\r\nContent-Length: %s\r\n\r\n' \
  "$port" "$auth" "${#body}" >&5
interim="$(timeout 5 head -c 25 <&5 | od -An -c | tr -s ' ' | tr -d '\n')"
check "100 Continue" "$(printf 'HTTP/1.1 100 Continue\r\n\r\n' | od -An -c | tr -s ' ' | tr -d '\n')" "$interim"
printf '%s' "$body" >&5
final="$(timeout 5 cat <&5 | head -n 1 | tr -d '\r')"
exec 5>&-
check "final reply after the interim one" "HTTP/1.1 200 OK" "$final"

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
