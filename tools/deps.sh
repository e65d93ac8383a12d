#!/usr/bin/env bash
# Installs the Debian packages the build needs, or says how to.
set -euo pipefail
packages=(
  g++ make cmake ninja-build pkg-config
  libxml2-dev libgsf-1-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  python3 python3-olefile libgsf-bin
)
# The fuzz build (`make fuzz`, and `make test`, which builds it so that it cannot rot): clang 16
# (std::source_location with libstdc++ 12), its sanitizer and libFuzzer runtimes, and its
# symboliser (llvm-16), which the leak suppressions need.
[ "${1:-}" = "fuzz" ] && packages+=(clang-16 libclang-rt-16-dev llvm-16)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
else
  echo "Missing packages. Run:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
