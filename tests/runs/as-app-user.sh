# Sourced by the run checks that need the application to run as a user whom root's files stop: as
# root, another user (nobody) through setpriv, with a copy of the program it can reach; otherwise
# the user itself. Sets app_uid, as_app (runs a command as that user), app_prefix (the words that
# do so, for `exec`) and app_mkdir (makes folders of that user). Needs `fail`, `require_tools`,
# $exe and $scratch.
if [ "$(id -u)" -eq 0 ]; then
    require_tools setpriv
    app_uid=65534
    app_prefix="setpriv --reuid=$app_uid --regid=$app_uid --clear-groups"
    # A build tree the other user cannot reach is copied where it can.
    if ! $app_prefix test -x "$exe"; then
        cp "$exe" "$scratch/DEVEV" && chmod 755 "$scratch/DEVEV" || fail "cannot copy $exe"
        exe=$scratch/DEVEV
    fi
else
    app_uid=$(id -u)
    app_prefix=
fi
as_app() { $app_prefix "$@"; }
app_mkdir() {
    mkdir -p "$@"
    [ "$(id -u)" -eq "$app_uid" ] || chown "$app_uid:$app_uid" "$@"
}
