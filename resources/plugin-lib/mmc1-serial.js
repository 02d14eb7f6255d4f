// MMC1 serial port: five writes to $8000-$FFFF shift one bit each (bit 0, LSB first) into the
// register that the fifth write's address selects; a write with bit 7 set clears the shift
// register and sets PRG mode 3. Writes on back-to-back CPU cycles (the dummy write of a
// read-modify-write instruction) count once. Returns the registers written (kMmc1Control and
// the others below, 0 for none): a caller may apply only what they set.
const kMmc1Control = 1;
const kMmc1Chr0 = 2;
const kMmc1Chr1 = 4;
const kMmc1Prg = 8;
const kMmc1All = 15;

function mmc1Shift(ctx, address, value) {
  const s = ctx.state;
  // The low 32 bits as >>> 0 takes them: while the count fits the engine's small integers
  // (the first 20 minutes) this and the difference below stay off its slow number paths.
  const now = ctx.cycle() >>> 0;
  const consecutive = ((now - s.lastWrite) >>> 0) === 1;
  s.lastWrite = now;
  if (consecutive) return 0;
  if ((value & 0x80) !== 0) {
    mmc1Clear(s);
    return kMmc1Control;
  }
  // Each state item read is a call into the host: count is read once.
  const shift = (s.shift >> 1) | ((value & 1) << 4);
  const count = s.count;
  if (count < 4) {
    s.shift = shift;
    s.count = count + 1;
    return 0;
  }
  s.shift = 0;
  s.count = 0;
  switch ((address >> 13) & 3) {
    case 0: s.control = shift; return kMmc1Control;
    case 1: s.chr0 = shift; return kMmc1Chr0;
    case 2: s.chr1 = shift; return kMmc1Chr1;
    default: s.prg = shift; return kMmc1Prg;
  }
}

// What a reset and a write with bit 7 do alike: the shift register cleared, PRG mode 3.
function mmc1Clear(s) {
  s.shift = 0;
  s.count = 0;
  s.control = s.control | 0x0c;
}

// The CHR registers: two 4 KiB banks, or with control bit 4 clear one 8 KiB bank. A caller
// that has read the registers passes them (each read is a call into the host).
function mmc1ApplyChr(ctx, control = ctx.state.control, chr0 = ctx.state.chr0,
                      chr1 = ctx.state.chr1) {
  if ((control & 0x10) !== 0) {
    ctx.window("chr0").setBank(chr0);
    ctx.window("chr1").setBank(chr1);
  } else {
    ctx.window("chr0").setBank(chr0 & 0x1e);
    ctx.window("chr1").setBank(chr0 | 1);
  }
}
