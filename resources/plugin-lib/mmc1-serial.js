// MMC1 serial port: five writes to $8000-$FFFF shift one bit each (bit 0, LSB first) into the
// register that the fifth write's address selects; a write with bit 7 set clears the shift
// register and sets PRG mode 3. Writes on back-to-back CPU cycles (the dummy write of a
// read-modify-write instruction) count once. Returns true when a register changed.
function mmc1Shift(ctx, address, value) {
  const s = ctx.state;
  const now = ctx.cycle() % 0x100000000;
  const consecutive = ((now - s.lastWrite) >>> 0) === 1;
  s.lastWrite = now;
  if (consecutive) return false;
  if ((value & 0x80) !== 0) {
    mmc1Clear(s);
    return true;
  }
  // Each state item read is a call into the host: count is read once.
  const shift = (s.shift >> 1) | ((value & 1) << 4);
  const count = s.count;
  if (count < 4) {
    s.shift = shift;
    s.count = count + 1;
    return false;
  }
  s.shift = 0;
  s.count = 0;
  switch ((address >> 13) & 3) {
    case 0: s.control = shift; break;
    case 1: s.chr0 = shift; break;
    case 2: s.chr1 = shift; break;
    default: s.prg = shift; break;
  }
  return true;
}

// What a reset and a write with bit 7 do alike: the shift register cleared, PRG mode 3.
function mmc1Clear(s) {
  s.shift = 0;
  s.count = 0;
  s.control = s.control | 0x0c;
}

// The CHR registers: two 4 KiB banks, or with control bit 4 clear one 8 KiB bank.
function mmc1ApplyChr(ctx) {
  const s = ctx.state;
  if ((s.control & 0x10) !== 0) {
    ctx.window("chr0").setBank(s.chr0);
    ctx.window("chr1").setBank(s.chr1);
  } else {
    ctx.window("chr0").setBank(s.chr0 & 0x1e);
    ctx.window("chr1").setBank(s.chr0 | 1);
  }
}
