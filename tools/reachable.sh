# shellcheck shell=sh
# What the test stages share to tell a skip from a failure: a stage skips
# (status 77) only when this machine cannot have its tools, for example
# when a registry cannot be reached at all; a registry that answers but
# lacks what was asked for, or a build that fails, is a failure.
# Source this file.

# The Debian mirror this machine's apt uses (the first non-security one).
debian_mirror() {
  local uri
  uri=$(grep -hs '^URIs:' /etc/apt/sources.list.d/*.sources /etc/apt/sources.list 2>/dev/null |
    awk '{ for (i = 2; i <= NF; i++) print $i }' | grep -v 'security' | grep '/debian/*$' | head -n 1)
  [ -n "$uri" ] || uri=$(grep -hs '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
    awk '{ for (i = 2; i <= NF; i++) if ($i ~ /^[a-z+]+:\/\//) { print $i; break } }' |
    grep -v 'security' | grep '/debian/*$' | head -n 1)
  echo "${uri:-http://deb.debian.org/debian}"
}

# Whether a TCP connection to URL's host opens within 10 s.
reachable() {
  local url="$1" hostport host port=80
  hostport="${url#*://}"; hostport="${hostport%%/*}"; host="${hostport%%:*}"
  case "$url" in https://*) port=443 ;; esac
  [ "$hostport" != "$host" ] && port="${hostport#*:}"
  timeout 10 bash -c "exec 3<>/dev/tcp/$host/$port" 2>/dev/null
}
