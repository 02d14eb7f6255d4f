# Shared by scripts/fuzz.sh and scripts/fuzz-long.sh (sourced from the repository root): the clang
# check, the libFuzzer tree in build/fuzz with its generated seeds, and each target's input limits.
# Committed inputs: fuzz/corpus/<target>/ (seeds and kept corpus), fuzz/regressions/<target>/
# (inputs that once showed a fault), fuzz/pending/<target>/ (inputs of faults not yet mended).

tree=build/fuzz
jobs=${VELBRA_JOBS:-$(nproc)}

# True when clang with its fuzzer runtime is at hand; says why not otherwise.
fuzz_available() {
  if ! command -v clang++ >/dev/null 2>&1; then
    echo "fuzz: clang++ not found, fuzz targets skipped"
    return 1
  fi
  local probe status=0
  probe=$(mktemp -d)
  echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' >"$probe/probe.cpp"
  clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" >/dev/null 2>&1 || status=$?
  rm -rf "$probe"
  if [ "$status" != 0 ]; then
    echo "fuzz: clang's fuzzer runtime is missing (libclang-rt-14-dev), fuzz targets skipped"
    return 1
  fi
}

# Builds the targets and writes the seeds that come from the test data or from the targets.
fuzz_build() {
  CC=clang CXX=clang++ cmake -S fuzz -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$tree" -j "$jobs"

  # One track of each real nibble image, when the test data is at hand, behind the byte that
  # picks the 16-sector layout's disk-byte path.
  local data=${VELBRA_TESTDATA_DIR:-../shared/testdata} nib
  mkdir -p "$tree/seeds/fuzz_bitstream"
  for nib in "$data"/disks/nib/*.nib; do
    if [ -f "$nib" ]; then
      { printf '\000'; head -c 6656 "$nib"; } >"$tree/seeds/fuzz_bitstream/$(basename "$nib").track0"
    fi
  done
  # A few small real images of each layout for the image readers: WOZ 1 and 2, 2IMG, 13- and
  # 16-sector images in DOS and ProDOS order. Detection's first byte picks the extension (dsk,
  # po, img, nib), so each of its seeds leads with the byte of its own.
  local seed
  mkdir -p "$tree/seeds/fuzz_image_layout" "$tree/seeds/fuzz_detection"
  for seed in woz/valid2.woz woz/dos33master_1.woz 2mg/dos33-disk.2mg 2mg/prodos-disk.2mg \
    dos32/3.2-blank.d13 dos33/new-init.do prodos/simple-dir-test.po; do
    if [ -f "$data/disks/$seed" ]; then cp "$data/disks/$seed" "$tree/seeds/fuzz_image_layout/"; fi
  done
  for seed in '000 dos33/new-init.do' '000 cpm/blank-cpm.do' '001 prodos/simple-dir-test.po' \
    '001 pascal/Apple Pascal1.po' '002 fat/DRDOS1_IMD.img' '003 nib/aw-init.nib'; do
    local byte=${seed%% *} file=${seed#* }
    if [ -f "$data/disks/$file" ]; then
      { printf "\\$byte"; cat "$data/disks/$file"; } >"$tree/seeds/fuzz_detection/$byte-$(basename "$file" | tr ' ' '_')"
    fi
  done
  # Real FC saved states of each cartridge at several points, and the plug-in chip's saved
  # section, written by the targets themselves.
  mkdir -p "$tree/seeds/fuzz_fc_state" "$tree/seeds/fuzz_mapr_state"
  VELBRA_FC_STATE_SEEDS="$tree/seeds/fuzz_fc_state" "$tree/bin/fuzz_fc_state" -runs=0 >/dev/null 2>&1
  VELBRA_MAPR_STATE_SEEDS="$tree/seeds/fuzz_mapr_state" "$tree/bin/fuzz_mapr_state" -runs=0 >/dev/null 2>&1
  local target
  for target in "$tree"/bin/fuzz_*; do mkdir -p "$tree/seeds/$(basename "$target")"; done
}

fuzz_targets() {
  local target
  for target in "$tree"/bin/fuzz_*; do basename "$target"; done
}

# The longest input each target takes: a saved FC state is about 500 KB, a plug-in package may
# be 2 MB; the disk readers lay shorter inputs over a prepared image (see fuzz/fuzz_support.hpp).
# A debug message may be 4 MB; 256 KB lets one nest 100,000 deep, well past the depth limit.
max_len_of() {
  case "$1" in
    fuzz_fc_state) echo 600000 ;;
    fuzz_mapr_state) echo 20000 ;;
    fuzz_plugin_package) echo 2200000 ;;
    fuzz_bitstream) echo 13312 ;;
    fuzz_debug_wire | fuzz_mcp_endpoint) echo 262144 ;;
    fuzz_apple_dos | fuzz_cpm | fuzz_detection | fuzz_fat | fuzz_pascal | fuzz_prodos | \
      fuzz_pyramid | fuzz_image_layout) echo 300000 ;;
    *) echo 65536 ;;
  esac
}

# Options of one target: a saved section declares counts, none of which may turn into an
# allocation of that size.
extra_of() {
  case "$1" in
    fuzz_mapr_state) echo "-malloc_limit_mb=64" ;;
    *) echo "" ;;
  esac
}

# fuzz_run NAME WORK LOG OPTION...: one target over the corpus folder WORK (new inputs go there)
# and its committed and generated inputs; leaves LOG.status beside the log.
fuzz_run() {
  local name=$1 work=$2 log=$3 status=0 dir
  shift 3
  local inputs=("$work")
  for dir in "fuzz/corpus/$name" "$tree/seeds/$name"; do
    if [ -d "$dir" ]; then inputs+=("$dir"); fi
  done
  mkdir -p "$work" "$tree/artifacts"
  "$tree/bin/$name" -max_len="$(max_len_of "$name")" -rss_limit_mb=4096 $(extra_of "$name") \
    -artifact_prefix="$tree/artifacts/$name-" "$@" "${inputs[@]}" >"$log" 2>&1 || status=$?
  echo "$status" >"$log.status"
}

# fuzz_wait_below LIMIT: waits until fewer than LIMIT runs are under way.
fuzz_wait_below() {
  while [ "$(jobs -rp | wc -l)" -ge "$1" ]; do wait -n || true; done
}
