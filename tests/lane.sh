#!/usr/bin/env bash
# Runs a test's command in the lane ctest gave it (resource "lanes", see tools/test.sh): that lane's
# Wine prefix, display and temporary folder, from $VARNELLE_LANES_DIR/<id>/env. Run by plain ctest
# without a resource spec, the command keeps the environment it was given.
if [ -n "${CTEST_RESOURCE_GROUP_0_LANES:-}" ] && [ -n "${VARNELLE_LANES_DIR:-}" ]; then
  lane="${CTEST_RESOURCE_GROUP_0_LANES#id:}"
  . "$VARNELLE_LANES_DIR/${lane%%,*}/env"
fi
exec "$@"
