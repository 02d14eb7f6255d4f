// The GA23C's four outer registers, written in turn at $6000 (mask $F001): r0 the CHR OR's low
// byte, r1 the PRG OR, r2 the CHR AND's width with board-specific high bits, r3 the inverted
// PRG AND with the lock in bit 6. Once locked, writes to $6000-$7FFF reach the PRG RAM under
// the registers (while the MMC3 enables it for writing); a write to $6001 clears all four and
// the lock, as a reset does. ga23cWrite returns true when the registers changed.
function ga23cClear(ctx) {
  const s = ctx.state;
  s.r0 = 0;
  s.r1 = 0;
  s.r2 = 0;
  s.r3 = 0;
  s.next = 0;
}

function ga23cWrite(ctx, address, value) {
  const s = ctx.state;
  const port = address & 0xf001;
  if ((s.r3 & 0x40) === 0 && port === 0x6000) {
    s["r" + s.next] = value;
    s.next = (s.next + 1) & 3;
    return true;
  }
  if (port === 0x6001) {
    ga23cClear(ctx);
    return true;
  }
  if ((ctx.circuit("mmc3").get("ramProtect") & 0xc0) === 0x80) {
    const ram = ctx.storage("wram");
    if (ram.size > 0) ram.write((address - 0x6000) % ram.size, value);
  }
  return false;
}

// The PRG bank for an inner (MMC3) bank, with `orHigh` ORed in above r1 (PRG A21 and up).
function ga23cPrg(ctx, bank, orHigh) {
  const s = ctx.state;
  return (bank & (~s.r3 & 0x3f)) | s.r1 | orHigh;
}

// The CHR bank for an inner bank: r2 bits 3-0 give how many of the MMC3's bits pass ($F: 8,
// $8: 1, $7-$0: none); `orHigh` is ORed in above r0 (CHR A18 and up).
function ga23cChr(ctx, bank, orHigh) {
  const s = ctx.state;
  const width = s.r2 & 0x0f;
  const and = width >= 8 ? 0xff >> (15 - width) : 0;
  return (bank & and) | s.r0 | orHigh;
}
