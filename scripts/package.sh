#!/usr/bin/env bash
# Builds the Debian package dist/quillfen_VERSION_ARCH.deb from the run command's optimised build
# (build/, which it builds first) with CPack: the client and its updater, qftool and the stand-in
# server, the desktop entry, icons, AppStream metainfo, man pages, copyright and changelog;
# binaries stripped; the dependencies of the binaries worked out by dpkg-shlibdeps, with p7zip-full
# and a CJK font. The packaged client leaves its updates to the package manager.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset release >/dev/null
cmake --build build -j "$(nproc)"

# The binaries' shared-library dependencies, as dpkg-shlibdeps finds them in a staged install.
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR="$stage/root" cmake --install build --prefix /usr --strip >/dev/null
mkdir -p "$stage/root/debian"
printf 'Source: quillfen\n\nPackage: quillfen\nArchitecture: any\n' > "$stage/root/debian/control"
mapfile -t binaries < <(cd "$stage/root" && find usr -type f -perm -u+x | sort)
shlibs=$(cd "$stage/root" && dpkg-shlibdeps -O "${binaries[@]}" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
[ -n "$shlibs" ] || { echo "error: dpkg-shlibdeps found no dependencies" >&2; exit 1; }
depends="$shlibs, p7zip-full, fonts-wqy-microhei | fonts-noto-cjk"

mkdir -p dist
(cd build && cpack -G DEB -B "$PWD/../dist" -D "CPACK_DEBIAN_PACKAGE_DEPENDS=$depends" >/dev/null)
rm -rf dist/_CPack_Packages
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/CMakeCache.txt)
deb="dist/quillfen_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { echo "error: cpack wrote no $deb" >&2; exit 1; }
echo "$deb"
