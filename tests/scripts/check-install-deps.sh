#!/bin/sh
# Checks scripts/install-deps, as the Makefile's targets run it, against stand-ins for apt-get,
# dpkg-query, sudo, deb-systemd-helper and update-rc.d that note their calls: which packages each
# purpose installs (what they only recommend left out), that make install and make package never
# call apt and name what is missing, that a daemon of an installed package neither starts nor
# stays enabled while the jobs that start none are left alone, and that a policy file of the
# machine's own, even a link that leads nowhere, is kept.
#   check-install-deps.sh SOURCE_DIR WORK_DIR
set -eu
source_dir=$1
work=$2
rm -rf "$work"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/files"
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Packages only the tests and benchmarks need, which building and running must not install.
test_only="dante-server microsocks imagemagick python3-cryptography curl libbenchmark-dev \
libgtest-dev libgmock-dev clang-format lua5.4 libxml2-utils gdb"

# dpkg-query answers from $work/installed (one package a line), lists every installed package
# when asked for none, and lists a package's files from $work/files/<package>.
cat >"$work/bin/dpkg-query" <<EOF
#!/bin/sh
case \$1 in
    -W) if [ \$# -eq 2 ]; then sed 's/^/install ok installed /' "$work/installed"; exit 0; fi
        grep -qxF -- "\$3" "$work/installed" && printf 'install ok installed' && exit 0
        echo "dpkg-query: no packages found matching \$3" >&2; exit 1 ;;
    -L) [ -f "$work/files/\$2" ] && cat "$work/files/\$2" ;;
esac
EOF
# apt-get notes its arguments, and for an install what the policy file answers for a start of
# danted, then counts the packages as installed, with those it pulls in besides: dbus (a daemon
# whose units are static), procps and x11-common (jobs that start no daemon), gpg-agent (a
# per-user daemon) and man-db (a timer for a job).
cat >"$work/bin/apt-get" <<EOF
#!/bin/sh
echo "apt-get \$*" >>"$work/calls"
case " \$* " in
    *" install "*)
        if [ -x "\$POLICY_RC_D" ]; then
            status=0; "\$POLICY_RC_D" danted start || status=\$?
            echo "policy-rc.d danted start: \$status" >>"$work/calls"
        else
            echo "policy-rc.d missing" >>"$work/calls"
        fi
        for argument in "\$@"; do
            case \$argument in -*|install) ;; *) echo "\$argument" >>"$work/installed" ;; esac
        done
        printf '%s\n' dbus procps x11-common gpg-agent man-db >>"$work/installed" ;;
esac
EOF
for tool in deb-systemd-helper update-rc.d dpkg; do
    printf '#!/bin/sh\necho "%s $*" >>"%s/calls"\n' "$tool" "$work" >"$work/bin/$tool"
done
printf '#!/bin/sh\nexec "$@"\n' >"$work/bin/sudo"
chmod +x "$work"/bin/*
# The packages' files, listed by dpkg-query -L, lie under $work/root (DPKG_ROOT).
root=$work/root
mkdir -p "$root/lib/systemd/system" "$root/usr/lib/systemd/user" "$root/etc/init.d"
# package file content: one file of a package, as the package ships it.
ship() {
    echo "$2" >>"$work/files/$1"
    printf '%b' "$3" >"$root$2"
}
ship dante-server /lib/systemd/system/danted.service \
    '[Service]\nType=simple\nExecStart=/usr/sbin/danted\n[Install]\nWantedBy=multi-user.target\n'
ship dante-server /etc/init.d/danted \
    '#!/bin/sh\nstart-stop-daemon --start --quiet --exec /usr/sbin/danted\n'
ship dbus /lib/systemd/system/dbus.service \
    '[Service]\nType=notify\nExecStart=/usr/bin/dbus-daemon --system\n'
ship dbus /lib/systemd/system/dbus.socket '[Socket]\nListenStream=/run/dbus/system_bus_socket\n'
# shellcheck disable=SC2016
ship dbus /etc/init.d/dbus '#!/bin/sh\n  start-stop-daemon --start --pidfile $PIDFILE\n'
ship procps /lib/systemd/system/procps.service \
    '[Service]\nType=oneshot\nExecStart=/sbin/sysctl --system\n[Install]\nWantedBy=sysinit.target\n'
# shellcheck disable=SC2016
ship procps /etc/init.d/procps \
    '#!/bin/sh\n. /lib/init/init-d-script\nDAEMON=/sbin/sysctl\ndo_start_cmd() {\n\t$DAEMON --system\n}\n'
echo /lib/systemd/system/x11-common.service >>"$work/files/x11-common"
ln -s /dev/null "$root/lib/systemd/system/x11-common.service"
ship x11-common /etc/init.d/x11-common '#!/bin/sh\nmkdir -p /tmp/.X11-unix\n'
ship gpg-agent /usr/lib/systemd/user/gpg-agent.socket \
    '[Socket]\nListenStream=%%t/gnupg/S.gpg-agent\n[Install]\nWantedBy=sockets.target\n'
ship gpg-agent /usr/lib/systemd/user/gpg-agent.service \
    '[Service]\nExecStart=/usr/bin/gpg-agent --supervised\n'
ship man-db /lib/systemd/system/man-db.timer '[Timer]\nOnCalendar=daily\n[Install]\nWantedBy=timers.target\n'
ship man-db /lib/systemd/system/man-db.service '[Service]\nType=oneshot\nExecStart=/usr/bin/mandb\n'
ship man-db /etc/init.d/man-db-fake \
    '#!/bin/sh\n. /lib/init/init-d-script\nDAEMON=/usr/sbin/food\n'

export PATH="$work/bin:$PATH"
export POLICY_RC_D="$work/policy-rc.d"
export DPKG_ROOT="$root"

# The install-deps line that `make <target>` runs, its arguments after the script's name.
deps_arguments() {
    line=$(make -s -n -C "$source_dir" "$1" | grep 'scripts/install-deps') ||
        { fail "make $1 runs no scripts/install-deps"; return; }
    [ "$(echo "$line" | wc -l)" -eq 1 ] || fail "make $1 runs install-deps more than once"
    echo "${line#*scripts/install-deps}"
}
# Runs install-deps with <arguments> on a machine where only <installed...> is; its output in
# $work/out, its exit code in $status, what the stand-ins noted in $work/calls.
run() {
    arguments=$1
    shift
    printf '%s\n' "$@" >"$work/installed"
    : >"$work/calls"
    status=0
    # shellcheck disable=SC2086
    (cd "$source_dir" && scripts/install-deps $arguments) >"$work/out" 2>&1 || status=$?
}
installed_by_apt() {
    sed -n 's/^apt-get install -y -qq --no-install-recommends //p' "$work/calls"
}

# make run (and make build) on a bare machine: the build packages, none only the tests need;
# no service starts during the install, and the policy file is gone after it.
for target in run build; do
    run "$(deps_arguments $target)" libmpdec4 libmpdec-dev
    [ $status -eq 0 ] || fail "make $target's install-deps: exit $status: $(cat "$work/out")"
    packages=" $(installed_by_apt) "
    case "$packages" in *" cmake "*) ;; *) fail "make $target installs no cmake: $packages" ;; esac
    for package in $test_only; do
        case "$packages" in *" $package "*) fail "make $target installs $package" ;; esac
    done
done
grep -qxF "policy-rc.d danted start: 101" "$work/calls" ||
    fail "starts were not denied during the install: $(cat "$work/calls")"
[ ! -e "$POLICY_RC_D" ] || fail "the policy file is left behind"

# make test: the test packages too; danted's unit and init script are disabled after the install.
run "$(deps_arguments test)" libmpdec4 libmpdec-dev
[ $status -eq 0 ] || fail "make test's install-deps: exit $status: $(cat "$work/out")"
packages=" $(installed_by_apt) "
for package in $test_only; do
    case "$packages" in *" $package "*) ;; *) fail "make test does not install $package" ;; esac
done
# Every install leaves out what the packages only recommend.
grep '^apt-get install' "$work/calls" | grep -v -e '--no-install-recommends' &&
    fail "apt installs what the packages recommend"
# Disabled: the daemons (danted's unit and script, dbus's script, the per-user gpg-agent socket,
# an init-d-script with a DAEMON of its own), each once; dbus's static units are named. Left
# alone: the jobs (procps's sysctl settings, x11-common's folder, the man-db timer's job).
for call in "deb-systemd-helper disable danted.service" "update-rc.d danted disable" \
    "update-rc.d dbus disable" "deb-systemd-helper --user disable gpg-agent.socket" \
    "update-rc.d man-db-fake disable"; do
    [ "$(grep -cxF "$call" "$work/calls")" -eq 1 ] ||
        fail "not called once: $call: $(cat "$work/calls")"
done
for unit in dbus.service dbus.socket; do
    grep -q "$unit of dbus is static" "$work/out" || fail "$unit is not named: $(cat "$work/out")"
done
for call in procps x11-common man-db.timer man-db.service gpg-agent.service dbus.service \
    dbus.socket; do
    grep -E "(deb-systemd-helper|update-rc.d) .*\<$call\>" "$work/calls" &&
        fail "what starts no daemon, or cannot be disabled, is disabled: $call"
done

# A policy file that is already there decides, and stays; so does a link that leads nowhere,
# which is neither written through nor removed.
printf '#!/bin/sh\nexit 101\n' >"$POLICY_RC_D"
chmod +x "$POLICY_RC_D"
run "$(deps_arguments test)" libmpdec4 libmpdec-dev
[ -x "$POLICY_RC_D" ] || fail "the machine's own policy file was removed"
rm -f "$POLICY_RC_D"
ln -s "$work/nowhere" "$POLICY_RC_D"
run "$(deps_arguments test)" libmpdec4 libmpdec-dev
[ "$(readlink "$POLICY_RC_D")" = "$work/nowhere" ] || fail "the machine's own link was removed"
[ ! -e "$work/nowhere" ] || fail "the policy was written through the machine's own link"
rm -f "$POLICY_RC_D"

# make fuzz: clang and its runtime, none of the network peers.
run "$(deps_arguments fuzz)" libmpdec4 libmpdec-dev
packages=" $(installed_by_apt) "
case "$packages" in *" clang "*) ;; *) fail "make fuzz installs no clang: $packages" ;; esac
case "$packages" in *" dante-server "*) fail "make fuzz installs dante-server" ;; esac

# make install and make package never call apt: with everything there they go on, with packages
# missing they stop and name them with the command that installs them.
build_set="build-essential cmake pkg-config libssl-dev libgd-dev libbz2-dev dpkg-dev file"
for target in install package; do
    arguments=$(deps_arguments $target)
    # shellcheck disable=SC2086
    run "$arguments" $build_set libmpdec4 libmpdec-dev
    [ $status -eq 0 ] || fail "make $target with every package: exit $status: $(cat "$work/out")"
    run "$arguments" build-essential cmake pkg-config libssl-dev libbz2-dev dpkg-dev file
    [ $status -eq 1 ] || fail "make $target with packages missing: exit $status"
    grep -q "missing: libgd-dev; install with: .*apt-get install libgd-dev" "$work/out" ||
        fail "make $target does not name libgd-dev: $(cat "$work/out")"
    grep -q "missing: libmpdec4 libmpdec-dev (Debian 13's); install with: scripts/install-deps" \
        "$work/out" || fail "make $target does not name libmpdec: $(cat "$work/out")"
    [ ! -s "$work/calls" ] || fail "make $target called: $(cat "$work/calls")"
done
# A package build needs dpkg-dev and file besides.
run "$(deps_arguments package)" build-essential cmake pkg-config libssl-dev libgd-dev libbz2-dev \
    libmpdec4 libmpdec-dev
grep -q "missing: dpkg-dev file;" "$work/out" ||
    fail "make package does not name dpkg-dev and file: $(cat "$work/out")"
# make uninstall installs nothing either.
make -s -n -C "$source_dir" uninstall | grep -q -e install-deps -e apt-get &&
    fail "make uninstall runs install-deps or apt-get"

echo "$failures failed"
[ "$failures" -eq 0 ]
