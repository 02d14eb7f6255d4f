// include: mmc1-serial.js

const kMirroring = ["single0", "single1", "vertical", "horizontal"];

// Every state item read and every lookup on ctx is a call into the host. The windows and the
// storages' sizes stay the same for the context's life: they are looked up once.
let parts = null;

function partsOf(ctx) {
  if (parts === null) {
    parts = {
      prg0: ctx.window("prg0"),
      prg1: ctx.window("prg1"),
      ram: ctx.window("ram"),
      // SUROM/SXROM: CHR bank bit 4 picks the 256 KiB half of a 512 KiB PRG ROM.
      largePrg: ctx.storage("prg").size >= 0x80000,
      wramSize: ctx.storage("wram").size,
    };
  }
  return parts;
}

// What the registers in `written` (mmc1Shift's flags) reach, each register read once. A
// window or mode that no written register reaches already shows what a full pass would set.
function apply(ctx, written) {
  const s = ctx.state;
  const p = partsOf(ctx);
  const control = s.control;
  const chr0 = s.chr0;
  const prg = s.prg;
  if ((written & kMmc1Control) !== 0) ctx.nametable.set(kMirroring[control & 3]);

  if ((written & (kMmc1Control | kMmc1Prg | (p.largePrg ? kMmc1Chr0 : 0))) !== 0) {
    const outer = p.largePrg ? chr0 & 0x10 : 0;
    const bank = (prg & 0x0f) | outer;
    switch ((control >> 2) & 3) {
      case 0:
      case 1:
        p.prg0.setBank(bank & ~1);
        p.prg1.setBank(bank | 1);
        break;
      case 2:
        p.prg0.setBank(outer);
        p.prg1.setBank(bank);
        break;
      default:
        p.prg0.setBank(bank);
        p.prg1.setBank(outer | 0x0f);
        break;
    }
  }

  if ((written & (kMmc1Control | kMmc1Chr0 | kMmc1Chr1)) !== 0) {
    mmc1ApplyChr(ctx, control, chr0, s.chr1);
  }

  // SOROM (16 KiB) selects its 8 KiB RAM bank with CHR bank bit 3, SXROM (32 KiB) with bits
  // 2-3. PRG bank bit 4 disables the RAM (MMC1B and later).
  if ((written & (kMmc1Prg | kMmc1Chr0)) !== 0) {
    if ((prg & 0x10) !== 0) {
      p.ram.unmap();
    } else {
      p.ram.select("wram", p.wramSize === 0x4000 ? (chr0 >> 3) & 1 : (chr0 >> 2) & 3);
    }
  }
}

export default {
  reset(ctx, kind) {
    if (kind === "power") ctx.state.lastWrite = 0;
    mmc1Clear(ctx.state);
    apply(ctx, kMmc1All);
  },

  write(ctx, bus, address, value) {
    const written = mmc1Shift(ctx, address, value);
    if (written !== 0) apply(ctx, written);
  },
};
