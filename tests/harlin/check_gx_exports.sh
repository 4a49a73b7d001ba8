#!/usr/bin/env bash
# The shared library exports exactly the gx functions of gx.h: the 431 of the
# document API, the capacity-taking variants (the same name ending in N) and
# the few functions added for the program (listed below).
set -euo pipefail
lib="$1"
header="$2"
exported=$(nm -DC --defined-only "$lib" | awk '$2 == "T" && $3 ~ /^gx/ {sub(/\(.*/, "", $3); print $3}' | sort -u)
declared=$(grep -oE '^(GX_API|HARLIN_EXPORT) int gx[A-Za-z0-9]+' "$header" | awk '{print $3}' | sort -u)
# A variant is a name ending in N beside the same name without it.
variants=$(for n in $declared; do case $n in *N) grep -qx "${n%N}" <<<"$declared" && echo "$n";; esac; done)
added="gxGetLastMessage gxPEAKGetIsSignificant gxCALFwhmGetFollowsEnergy gxReadGXMLChecked gxReadQAFileChecked gxWriteGXMLInto gxPEAKGetNIDreason gxPEAKGetNIDexplanation gxNIDgetEnergyShift gxPFGetFitRefused gxROIGetFitRefused gxROISetFitRefused gxPEAKGetFitUnconverged gxPFGetPeakFitDataRange gxPFNewFitter gxPFDeleteFitter gxPFGetFitsIndependent gxPFFitRoi gxPEAKSetFitUnconverged gxDOCGetImportNotes gxCALEnGetDeviationPairs gxPEAKGetNameKind gxNIDgetSeriesPlaces gxPEAKGetSearchPosition"
n_exp=$(echo "$exported" | wc -l)
n_var=$(echo "$variants" | wc -l)
n_add=$(wc -w <<<"$added")
echo "exported gx functions: $n_exp (specified $((n_exp - n_var - n_add)), capacity variants $n_var, added $n_add)"
if [ "$exported" != "$declared" ]; then
  echo "exports differ from gx.h:"; diff <(echo "$exported") <(echo "$declared") || true; exit 1
fi
for n in $added; do grep -qx "$n" <<<"$exported" || { echo "$n is not exported"; exit 1; }; done
[ $((n_exp - n_var - n_add)) -eq 431 ] || { echo "expected 431 specified functions"; exit 1; }
# The one function with C++ linkage keeps its signature in the symbol.
symbols=$(nm -DC --defined-only "$lib")
grep -q 'T gxNUKSearchEnergyDelta(void\*, double, double, int\*, int\*)' <<<"$symbols" \
  || { echo "gxNUKSearchEnergyDelta lacks its C++ signature"; exit 1; }
[ "$(nm -D --defined-only "$lib" | awk '$3 == "gxPSdo"' | wc -l)" -eq 1 ] || { echo "gxPSdo is not a C symbol"; exit 1; }
