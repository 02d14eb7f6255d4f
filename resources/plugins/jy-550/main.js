// JY820845C (the 1993 Chess Series 7-in-1): an MMC1 and a PAL. Writes to $7000-$7FFF latch
// A3-A0 into the outer register: A2-A1 = 3 selects MMC1 mode, where the MMC1 banks inside the
// last 128 KiB of PRG (PRG A18-A17 = 11) and the last 32 KiB of CHR (CHR A16-A15 = 11);
// otherwise MHROM mode: 32 KiB of PRG from A2-A0 (PRG A18-A16) and D4 of the last write to
// $8000-$FFFF (PRG A15), 8 KiB of CHR from A2-A1 (CHR A16-A15) and that write's D1-D0. A3
// locks the register until a reset. The MMC1 sees every $8000-$FFFF write in both modes and
// always sets the mirroring; 8 KiB of RAM at $6000-$7FFF.
// Guesses: the outer register listens whether or not the MMC1 enables its RAM, and its
// writes reach the RAM as well; a reset clears it, its lock and the MHROM latch; no bus
// conflicts on the latch.
// include: mmc1-serial.js

const kMirroring = ["single0", "single1", "vertical", "horizontal"];

function apply(ctx) {
  const s = ctx.state;
  ctx.nametable.set(kMirroring[s.control & 3]);
  const prg0 = ctx.window("prg0");
  const prg1 = ctx.window("prg1");
  const mode = (s.outer >> 1) & 3;
  if (mode !== 3) {
    const bank32 = ((s.outer & 7) << 1) | ((s.latch >> 4) & 1);
    prg0.setBank(bank32 * 2);
    prg1.setBank(bank32 * 2 + 1);
    const bank8 = (mode << 2) | (s.latch & 3);
    ctx.window("chr0").setBank(bank8 * 2);
    ctx.window("chr1").setBank(bank8 * 2 + 1);
  } else {
    const base = 3 * 8;
    const bank = s.prg & 7;
    switch ((s.control >> 2) & 3) {
      case 0:
      case 1:
        prg0.setBank(base + (bank & ~1));
        prg1.setBank(base + (bank | 1));
        break;
      case 2:
        prg0.setBank(base);
        prg1.setBank(base + bank);
        break;
      default:
        prg0.setBank(base + bank);
        prg1.setBank(base + 7);
        break;
    }
    const chrBase = 3 * 8;
    if ((s.control & 0x10) !== 0) {
      ctx.window("chr0").setBank(chrBase + (s.chr0 & 7));
      ctx.window("chr1").setBank(chrBase + (s.chr1 & 7));
    } else {
      ctx.window("chr0").setBank(chrBase + (s.chr0 & 6));
      ctx.window("chr1").setBank(chrBase + ((s.chr0 & 6) | 1));
    }
  }
  const ram = ctx.window("ram");
  if ((s.prg & 0x10) !== 0) ram.unmap();
  else ram.select("wram", 0);
}

export default {
  reset(ctx, kind) {
    if (kind === "power") ctx.state.lastWrite = 0;
    ctx.state.outer = 0;
    ctx.state.latch = 0;
    mmc1Clear(ctx.state);
    apply(ctx);
  },

  write(ctx, bus, address, value) {
    const s = ctx.state;
    if (address < 0x8000) {
      const ram = ctx.storage("wram");
      if ((s.prg & 0x10) === 0 && ram.size > 0) ram.write((address - 0x6000) % ram.size, value);
      if ((s.outer & 8) !== 0) return;
      s.outer = address & 0x0f;
      apply(ctx);
      return;
    }
    s.latch = value & 0x13;
    mmc1Shift(ctx, address, value);
    apply(ctx);
  },
};
