# Sourced by the demo and the benchmarks: the shipped update-server configuration on a free port
# of 127.0.0.1.
#
# start_local_server TREE NGINX_DIR BROKER: serves TREE (nginx's own files in NGINX_DIR) and
# waits until it answers a query for BROKER; sets LOCAL_SERVER_PID and LOCAL_SERVER_ADDR.
# Returns 1, with nginx's output on standard error, when no port worked.
start_local_server() {
  local tree=$1 nginx_dir=$2 broker=$3 port
  for _ in $(seq 20); do
    port=$((20000 + RANDOM % 20000))
    tools/update-server/serve.sh "$tree" "$port" "$nginx_dir" >"$nginx_dir.out" 2>&1 &
    LOCAL_SERVER_PID=$!
    for _ in $(seq 30); do
      if curl -s --noproxy '*' -o /dev/null "http://127.0.0.1:$port/default.aspx?brokenid=$broker&&type=0"; then
        LOCAL_SERVER_ADDR="http://127.0.0.1:$port"
        return 0
      fi
      kill -0 "$LOCAL_SERVER_PID" 2>/dev/null || break
      sleep 0.1
    done
    kill "$LOCAL_SERVER_PID" 2>/dev/null || true
    wait "$LOCAL_SERVER_PID" 2>/dev/null || true
  done
  LOCAL_SERVER_PID=""
  echo "could not start the update server" >&2
  cat "$nginx_dir.out" >&2
  return 1
}

# Ends the server start_local_server started, if any.
stop_local_server() {
  [ -n "${LOCAL_SERVER_PID:-}" ] && kill "$LOCAL_SERVER_PID" 2>/dev/null && wait "$LOCAL_SERVER_PID" 2>/dev/null
  LOCAL_SERVER_PID=""
  return 0
}
