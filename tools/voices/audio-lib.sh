# Shared sound finishing for the voice and effect scripts (sourced, not run).
#
# Every clip of the game goes through finish_clip: loudness matched to a
# target RMS, peaks held under a ceiling by a look-ahead limiter, short fades,
# silence padding, then Ogg Vorbis at -q 3. sox always runs with -R and oggenc
# with a fixed serial, so the same input gives the same bytes on every run.

AUDIO_RATE=44100
TARGET_RMS_DB=-16       # dBFS, measured over the sound itself (no padding)
PEAK_CEILING_DB=-1.7                  # dBFS before encoding; Vorbis adds a few tenths
OGG_QUALITY=3

# The value of one line of `sox ... stats` (e.g. "RMS lev dB", "Pk lev dB").
sox_stat() {
  local file=$1 key=$2
  sox "$file" -n stats 2>&1 | awk -v k="$key" 'index($0, k) == 1 { print $NF; exit }'
}

# A fixed Ogg serial for a clip name, so one clip always gets the same one.
ogg_serial() {
  printf '%s' "$1" | cksum | awk '{ print $1 % 2147483647 + 1 }'
}

# sox effects that raise a clip by GAIN dB with a look-ahead limiter on top:
# linear up to -8 dBFS, then bent over so that nothing passes about -2.5 dBFS.
# sox samples are fixed point, so any boost happens inside compand (its gain
# comes after the transfer curve) and the curve is written in input levels.
limiter() {
  awk -v g="$1" 'BEGIN {
    pre = g < 0 ? g : 0; up = g > 0 ? g : 0
    curve = sprintf("6:-90,-90,%.3f,%.3f,%.3f,%.3f", -8 - up, -8 - up, -up, -3 - up)
    if (up > 0) curve = curve sprintf(",0,%.3f", -2.5 - up)
    printf "gain %.3f compand 0.0001,0.06 %s %.3f -90 0.002\n", pre, curve, up
  }'
}

# finish_clip IN.wav OUT.ogg LEAD_S TAIL_S FADE_S[:FADE_OUT_S] [RMS_DB]
#   IN is the sound alone (already trimmed, at AUDIO_RATE); OUT gets the
#   matched, limited, faded, padded and encoded clip. FADE_S is the fade in
#   and, without FADE_OUT_S, the fade out too.
finish_clip() {
  local in=$1 out=$2 lead=$3 tail=$4 fade=$5 target=${6:-$TARGET_RMS_DB}
  local work; work=$(mktemp -d)
  local rms gain pass peak over fade_in=${fade%%:*} fade_out=${fade##*:}
  rms=$(sox_stat "$in" "RMS lev dB")
  gain=$(awk -v t="$target" -v r="$rms" 'BEGIN { printf "%.3f", t - r }')
  # Three passes: the limiter takes a little off the RMS, the later passes put
  # it back. A last plain gain cut keeps the ceiling whatever the limiter let by.
  for pass in 1 2 3; do
    sox -R "$in" -e floating-point -b 32 "$work/lim.wav" $(limiter "$gain")
    rms=$(sox_stat "$work/lim.wav" "RMS lev dB")
    gain=$(awk -v g="$gain" -v t="$target" -v r="$rms" 'BEGIN { printf "%.3f", g + t - r }')
  done
  peak=$(sox_stat "$work/lim.wav" "Pk lev dB")
  over=$(awk -v p="$peak" -v c="$PEAK_CEILING_DB" 'BEGIN { printf "%.3f", (p > c) ? c - p : 0 }')
  sox -R "$work/lim.wav" -b 16 "$work/out.wav" gain "$over" \
    fade h "$fade_in" -0 "$fade_out" pad "$lead" "$tail"
  oggenc --quiet -q "$OGG_QUALITY" -s "$(ogg_serial "$(basename "$out" .ogg)")" \
    -o "$out.tmp" "$work/out.wav"
  mv "$out.tmp" "$out"
  rm -rf "$work"
}
