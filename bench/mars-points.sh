# Sourced by the tool benchmarks: writes the Mars north polar label to $WORK/mars.map, sets
# PROJ_ARGS to the same projection for PROJ's proj filter, and writes $N random points of
# latitude 60..90 and longitude -180..180 (fixed seed) to $WORK/latlon, and swapped to
# $WORK/lonlat. Also defines best, the timing both use.
cat > "$WORK/mars.map" <<'LABEL'
Group = Mapping
  ProjectionName = PolarStereographic
  EquatorialRadius = 3396190 <meters>
  PolarRadius = 3376200 <meters>
  LatitudeType = Planetographic
  LongitudeDirection = PositiveEast
  LongitudeDomain = 180
  MinimumLatitude = 60
  MaximumLatitude = 90
  MinimumLongitude = -180
  MaximumLongitude = 180
  CenterLongitude = 0
  CenterLatitude = 71
End_Group
End
LABEL
PROJ_ARGS="+proj=stere +lat_0=90 +lat_ts=71 +lon_0=0 +a=3396190 +b=3376200"

awk -v n="$N" 'BEGIN { srand(1); for (i = 0; i < n; i++) printf "%.8f %.8f\n", 60 + 30 * rand(), -180 + 360 * rand() }' > "$WORK/latlon"
awk '{ print $2, $1 }' "$WORK/latlon" > "$WORK/lonlat"

best() {  # best wall time of three runs of "$@" < $IN > /dev/null, seconds to BEST_DIGITS (3) places
  local best=
  for _ in 1 2 3; do
    local t0 t1
    t0=$(date +%s.%N)
    "$@" < "$IN" > /dev/null
    t1=$(date +%s.%N)
    best=$(echo "$t0 $t1 $best" | awk -v digits="${BEST_DIGITS:-3}" '{ d = $2 - $1; if ($3 != "" && $3 < d) d = $3; printf "%.*f", digits, d }')
  done
  echo "$best"
}
