#!/bin/bash
# The demonstration: builds the daemon and kovractl, then starts a router lab (a home router
# running miniupnpd and a LAN client, each in a network namespace of its own), and in the client a
# private system bus, the fake account service and the daemon. kovractl hands the daemon a
# demonstration account; once the port is mapped and the account service told, it shows
# `kovractl status` beside the router's own table of mappings, then follows the daemon with
# `kovractl watch` until Ctrl-C. Every way out removes the lab: no namespace, process or nftables
# rule stays. Nothing of it touches this machine's own network. Needs root.
#
#   tools/run.sh                  NAT-PMP/PCP router (miniupnpd with everything on)
#   tools/run.sh --upnp-only      a router that offers only UPnP IGD
#   tools/run.sh --once           stop once the port is mapped instead of watching (for CI)
#   tools/run.sh --no-build       use the build as it is (KC_BUILD_DIR, default build/)
set -euo pipefail
root=$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/.." && pwd)
build="${KC_BUILD_DIR:-$root/build}"
lab="$root/tests/lab"
account="demo@kovra.example"
# Long enough for the slowest path: a UPnP fallback and the update after it.
map_timeout=60

usage() {
    echo "usage: $0 [--upnp-only] [--once] [--no-build]" >&2
    exit 2
}

# In the lab's client (run-in-lab starts this script again there): the daemon and its peers, the
# account, the status and the watch.
demo=""
daemon_pid=""
watch_pid=""

# Waits, at most 10 s, until a process that is not this shell's child (daemon-in-lab runs from a
# process substitution) has ended; one that ended but was not reaped yet counts as ended.
running() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    stat=${stat##*) }
    [ "${stat%% *}" != Z ]
}
wait_gone() {
    local tries=0
    while running "$1" && [ "$tries" -lt 100 ]; do
        sleep 0.1
        tries=$((tries + 1))
    done
}

cleanup_in_lab() {
    local code=$?
    # A second signal (Ctrl-C reaches every process of the terminal's group) must not cut the
    # clean-up short.
    trap - EXIT
    trap '' INT TERM HUP
    if [ -n "$watch_pid" ]; then
        kill -TERM "$watch_pid" 2>/dev/null || true
        wait "$watch_pid" 2>/dev/null || true
    fi
    # daemon-in-lab stops the daemon, the service and the bus and removes its own files; the
    # lab's teardown after this script would kill it midway.
    if [ -n "$daemon_pid" ]; then
        kill -TERM "$daemon_pid" 2>/dev/null || true
        wait_gone "$daemon_pid"
    fi
    [ -z "$demo" ] || rm -rf "$demo"
    exit "$code"
}

in_lab() {
    local once=$1 out status
    demo=$(mktemp -d /tmp/kc-demo.XXXXXX)
    trap cleanup_in_lab EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM HUP

    # daemon-in-lab prints where its world is, then closes its output.
    exec {world}< <(exec "$lab/daemon-in-lab" --build "$build" "$demo")
    daemon_pid=$!
    declare -A env=()
    while IFS='=' read -r -u "$world" key value; do env[$key]=$value; done
    [ -n "${env[KC_BUS_ADDRESS]:-}" ] || { echo "run: the daemon did not start; see $demo/log" >&2; exit 1; }
    export DBUS_SYSTEM_BUS_ADDRESS=${env[KC_BUS_ADDRESS]}
    kovractl=("$build/cli/kovractl" --no-ask-password --config "${env[KC_DAEMON_CONFIG]}")

    echo "== The daemon runs in the lab's client $KC_LAB_CLIENT_NS ($KC_LAB_CLIENT_IP), behind router $KC_LAB_ROUTER_IP"
    echo "== Adding the demonstration account $account"
    printf 'demo password\n' | "${kovractl[@]}" add-account "$account"

    echo "== Waiting until the port is mapped and the account service told"
    local waited=0
    until out=$("${kovractl[@]}" status --json 2>/dev/null) &&
        jq -e --arg a "$account" '.KCDaemonStatusPortMapping == "KCDaemonStatusPortMappingSuccessful"
            and .KCDaemonStatusAccounts[$a] == "KCDaemonStatusAccountUpdated"' <<<"$out" >/dev/null; do
        waited=$((waited + 1))
        if [ "$waited" -ge $((map_timeout * 5)) ]; then
            echo "run: no mapped port after $map_timeout s; the daemon's log:" >&2
            tail -n 30 "${env[KC_LOG_DIR]}/daemon.log" >&2
            exit 1
        fi
        sleep 0.2
    done

    local public_ip public_port
    public_ip=$(jq -r '.KCDaemonStatusExternalIPAddress' <<<"$out")
    public_port=$(jq -r --arg a "$account" '.KCDaemonStatusMappedPorts[$a]' <<<"$out")
    echo
    echo "== kovractl status"
    "${kovractl[@]}" status
    echo
    echo "== The router's own table of mappings (miniupnpd in $KC_LAB_ROUTER_NS)"
    "$KC_LAB_SCRIPT" mappings "$KC_LAB_NAME"
    echo
    # What the daemon says must be what the router did.
    status=0
    [ "$public_ip" = "$KC_LAB_EXT_IP" ] ||
        { echo "run: the daemon reports $public_ip, the router's public address is $KC_LAB_EXT_IP" >&2; status=1; }
    "$KC_LAB_SCRIPT" mappings "$KC_LAB_NAME" | grep -q "^TCP $public_port $KC_LAB_CLIENT_IP:" ||
        { echo "run: the router holds no TCP mapping of public port $public_port" >&2; status=1; }
    grep -q '"/app/6.0/computer/update.php"' "${env[KC_SERVICE_REQUESTS]}" ||
        { echo "run: the account service received no update" >&2; status=1; }
    [ "$status" -eq 0 ] || exit "$status"
    echo "== Reachable at $public_ip:$public_port (forwarded to $KC_LAB_CLIENT_IP)"

    if [ "$once" = yes ]; then
        exit 0
    fi
    echo "== kovractl watch (Ctrl-C stops the demonstration and removes the lab)"
    "${kovractl[@]}" watch &
    watch_pid=$!
    wait "$watch_pid" || true
}

profile=full
once=no
do_build=yes
inside=no
while [ $# -gt 0 ]; do
    case $1 in
    --upnp-only) profile=upnp-only ;;
    --once) once=yes ;;
    --no-build) do_build=no ;;
    --in-lab) inside=yes ;;
    *) usage ;;
    esac
    shift
done

if [ "$inside" = yes ]; then
    in_lab "$once"
    exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
    echo "$0 needs root: the router lab is made of network namespaces" >&2
    exit 1
fi
if [ "$do_build" = yes ]; then
    "$root/tools/setup.sh"
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKC_WERROR=ON >/dev/null
    cmake --build "$build" --target kcdaemon kovractl kc-fake-account-service
fi

echo "== Starting a router lab (profile $profile)"
exec "$lab/run-in-lab" "$profile" -- env KC_BUILD_DIR="$build" "$root/tools/run.sh" --in-lab \
    $([ "$once" = yes ] && echo --once)
