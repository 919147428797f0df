#!/usr/bin/env bash
# The README's two commands build apart: the test command's build (tests on, JUCE's
# assertion logging in) never lands in the folder whose standalone and VST3 users run.
# The scripts run in a copy of the tree with cmake, ctest and setup stood in for, so
# only what the scripts decide is checked.
set -euo pipefail
src="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
root="$tmp/tree"
mkdir -p "$root/scripts" "$tmp/bin"
cp "$src/scripts/test.sh" "$src/scripts/run.sh" "$src/scripts/build.sh" "$root/scripts/"
printf '#!/bin/sh\nexit 0\n' >"$root/scripts/setup.sh"
log="$tmp/log"
# cmake: a configure records its folder and options; a build leaves a program that says
# which folder it was built in.
cat >"$tmp/bin/cmake" <<STUB
#!/usr/bin/env bash
if [[ "\$1" == --build ]]; then
  p="\$2/targets/Cindergate_artefacts/Release/Standalone/Cindergate"
  mkdir -p "\$(dirname "\$p")"
  printf '#!/bin/sh\necho "started %s" >>"%s"\n' "\$2" "$log" >"\$p"
  chmod +x "\$p"
  exit 0
fi
b=""; opts=""
while (( \$# )); do
  case "\$1" in
    -B) b="\$2"; shift ;;
    -DCG_BUILD_TESTS=*) opts="\$1" ;;
  esac
  shift
done
echo "configured \$b \$opts" >>"$log"
STUB
printf '#!/bin/sh\necho "ctest $(pwd)" >>"%s"\n' "$log" >"$tmp/bin/ctest"
chmod +x "$tmp/bin/cmake" "$tmp/bin/ctest"
export PATH="$tmp/bin:$PATH"
unset CG_BUILD_DIR CG_TEST_BUILD_DIR

fail=0
expect() { # what the log must say after a command
  local want="$1"
  shift
  : >"$log"
  "$@" >/dev/null 2>&1 || true
  if [[ "$(cat "$log")" != "$want" ]]; then
    echo "FAIL: $*"
    echo "  expected: $want"
    echo "  got:      $(tr '\n' '|' <"$log")"
    fail=1
  fi
}
nl=$'\n'
expect "configured $root/build/test -DCG_BUILD_TESTS=ON${nl}ctest $root/build/test" \
  bash "$root/scripts/test.sh"
expect "configured $root/build/release -DCG_BUILD_TESTS=OFF${nl}started $root/build/release" \
  bash "$root/scripts/run.sh"
# A release folder of the user's own: the tests still build apart from it.
expect "configured $tmp/mine -DCG_BUILD_TESTS=ON${nl}ctest $tmp/mine" \
  env CG_BUILD_DIR="$tmp/rel" CG_TEST_BUILD_DIR="$tmp/mine" bash "$root/scripts/test.sh"
expect "configured $root/build/test -DCG_BUILD_TESTS=ON${nl}ctest $root/build/test" \
  env CG_BUILD_DIR="$tmp/rel" bash "$root/scripts/test.sh"
# Asked to share the release folder, by either name: refused before anything is built.
expect "" env CG_TEST_BUILD_DIR="$root/build/release" bash "$root/scripts/test.sh"
expect "" env CG_BUILD_DIR="$tmp/rel" CG_TEST_BUILD_DIR="$tmp/rel/" bash "$root/scripts/test.sh"
((fail == 0)) && echo "build folders kept apart"
exit "$fail"
