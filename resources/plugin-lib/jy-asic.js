// J.Y. Company ASIC, shared by the boards built on it. $8000-$FFFF decode A14-A12 into
// register groups ($8000 PRG, $9000 and $A000 the low and high bytes of the CHR banks, $B000
// nametables, $C000 IRQ, $D000 modes); every group but the IRQ ignores writes with A11 set.
// $5000-$5FFF (mask $F803): the multiplier and the accumulator; $5000, $5400 and $5C00 read
// the jumpers in bits 7-6. Not wired: ROM nametables, the MMC4-like CHR latch, and the IRQ
// sources that count PPU reads or CPU writes (they hold the counter).
// The board around the chip decides what the outer bank register ($D003) does; each package
// defines jyPrgBank(ctx, bank) and jyChrBank(ctx, slot, bank), which turn the chip's 8 KiB PRG
// and 1 KiB CHR bank numbers into the ROM's, and jyNoPrgAt6000(ctx), what $6000-$7FFF shows
// while $D000 bit 7 is clear. The bank that $D000 bit 2 clear fixes is the ROM's last, which the
// PRG hook masks into the last of the outer bank.
const kPrg = ["prg0", "prg1", "prg2", "prg3"];
const kChr = ["chr0", "chr1", "chr2", "chr3", "chr4", "chr5", "chr6", "chr7"];
const kNt = ["nt0", "nt1", "nt2", "nt3"];
// CIRAM pages of the four nametables for $D001 bits 1-0: vertical, horizontal, one screen
// of page 0, one screen of page 1.
const kPages = [0x0a, 0x0c, 0x00, 0x0f];

function reversed7(v) {
  return ((v & 0x01) << 6) | ((v & 0x02) << 4) | ((v & 0x04) << 2) | (v & 0x08) |
         ((v & 0x10) >> 2) | ((v & 0x20) >> 4) | ((v & 0x40) >> 6);
}

// $D000 bits 1-0 the PRG mode (32, 16, 8 KiB, 8 KiB with the bank bits reversed); bit 2 clear
// fixes the last bank at the top; bit 7 maps the bank of $8003 (scaled to 8 KiB) at $6000.
function wirePrg(ctx) {
  const s = ctx.state;
  const mode = s.mode & 3;
  const fixed = (s.mode & 4) === 0;
  const last = (ctx.storage("prg").size >> 13) - 1;
  let r3 = s.prg3;
  let low;
  if (mode === 0) {
    const b = fixed ? last >> 2 : r3;
    for (let i = 0; i < 4; ++i) ctx.window(kPrg[i]).setBank(jyPrgBank(ctx, b * 4 + i));
    low = r3 * 4 + 3;
  } else if (mode === 1) {
    ctx.window("prg0").setBank(jyPrgBank(ctx, s.prg1 * 2));
    ctx.window("prg1").setBank(jyPrgBank(ctx, s.prg1 * 2 + 1));
    ctx.window("prg2").setBank(jyPrgBank(ctx, fixed ? last - 1 : r3 * 2));
    ctx.window("prg3").setBank(jyPrgBank(ctx, fixed ? last : r3 * 2 + 1));
    low = r3 * 2 + 1;
  } else {
    const rev = mode === 3;
    ctx.window("prg0").setBank(jyPrgBank(ctx, rev ? reversed7(s.prg0) : s.prg0));
    ctx.window("prg1").setBank(jyPrgBank(ctx, rev ? reversed7(s.prg1) : s.prg1));
    ctx.window("prg2").setBank(jyPrgBank(ctx, rev ? reversed7(s.prg2) : s.prg2));
    if (rev) r3 = reversed7(r3);
    ctx.window("prg3").setBank(jyPrgBank(ctx, fixed ? last : r3));
    low = r3;
  }
  if ((s.mode & 0x80) !== 0) ctx.window("prg6").select("prg", jyPrgBank(ctx, low));
  else jyNoPrgAt6000(ctx);
}

// $D000 bits 4-3 the CHR mode: one 8 KiB bank (register 0), two 4 KiB (0, 4), four 2 KiB
// (0, 2, 4, 6) or eight 1 KiB banks.
function wireChr(ctx) {
  const s = ctx.state;
  for (let i = 0; i < 8; ++i) {
    let bank;
    switch ((s.mode >> 3) & 3) {
      case 0: bank = s.chr0 * 8 + i; break;
      case 1: bank = s[kChr[i & 4]] * 4 + (i & 3); break;
      case 2: bank = s[kChr[i & 6]] * 2 + (i & 1); break;
      default: bank = s[kChr[i]]; break;
    }
    ctx.window(kChr[i]).setBank(jyChrBank(ctx, i, bank));
  }
}

// $D001 bits 1-0; with bit 3 set (209 and 211, whose jumper lets it through) bit 0 of each
// nametable register picks that nametable's CIRAM page.
function wireNametables(ctx) {
  const s = ctx.state;
  if ((s.mirror & 8) !== 0 && ctx.header.mapper !== 90) {
    for (let q = 0; q < 4; ++q) ctx.nametable.map(q, (s[kNt[q]] & 1) !== 0 ? "ciram1" : "ciram0");
    return;
  }
  const pages = kPages[s.mirror & 3];
  for (let q = 0; q < 4; ++q) ctx.nametable.map(q, ((pages >> (3 - q)) & 1) !== 0 ? "ciram1" : "ciram0");
}

// The IRQ: a prescaler (8 bits, or its low 3 bits with $C001 bit 2) clocked by the source in
// $C001 bits 1-0 (0 CPU cycles, 1 PPU A12 rises), counting up ($C001 bits 7-6 = 1) or down
// (2); each wrap of the prescaler clocks the 8-bit counter the same way, and the counter's wrap
// (to 0 going up, to $FF going down) raises the IRQ while it is enabled. CPU-cycle counting
// runs on a timer: prescaler and counter hold their values as of irqAt.
function now(ctx) {
  return ctx.cycle() % 0x100000000;
}

function direction(s) {
  const d = s.irqMode >> 6;
  return d === 1 || d === 2 ? d : 0;
}

function advance(s, n) {
  const m = (s.irqMode & 4) !== 0 ? 7 : 0xff;
  const size = m + 1;
  const d = direction(s);
  if (d === 1) {
    const q = (s.prescaler & m) + n;
    s.prescaler = (s.prescaler & ~m) | (q % size);
    s.counter = (s.counter + Math.floor(q / size)) % 256;
  } else if (d === 2) {
    const q = m - (s.prescaler & m) + n;
    s.prescaler = (s.prescaler & ~m) | (m - (q % size));
    s.counter = (((s.counter - Math.floor(q / size)) % 256) + 256) % 256;
  }
}

function settle(ctx) {
  const s = ctx.state;
  const at = now(ctx);
  if ((s.irqMode & 3) === 0) advance(s, (at - s.irqAt) >>> 0);
  s.irqAt = at;
}

function schedule(ctx) {
  const s = ctx.state;
  const d = direction(s);
  if ((s.irqMode & 3) !== 0 || d === 0) {
    ctx.timer.cancel("irq");
    return;
  }
  const m = (s.irqMode & 4) !== 0 ? 7 : 0xff;
  const cycles = d === 1 ? m + 1 - (s.prescaler & m) + (m + 1) * (255 - s.counter)
                         : (s.prescaler & m) + 1 + (m + 1) * s.counter;
  ctx.timer.after("irq", cycles);
}

function writeIrq(ctx, register, value) {
  const s = ctx.state;
  switch (register) {
    case 0:
      s.irqOn = value & 1;
      if (s.irqOn === 0) ctx.irq.release();
      return;
    case 1:
      settle(ctx);
      s.irqMode = value;
      schedule(ctx);
      return;
    case 2:
      s.irqOn = 0;
      ctx.irq.release();
      return;
    case 3:
      s.irqOn = 1;
      return;
    case 4:
      settle(ctx);
      s.prescaler = value ^ s.xor;
      schedule(ctx);
      return;
    case 5:
      settle(ctx);
      s.counter = value ^ s.xor;
      schedule(ctx);
      return;
    case 6:
      s.xor = value;
      return;
    default:
      s.funky = value;
  }
}

const jyAsic = {
  reset(ctx, kind) {
    if (kind === "power") ctx.state.irqAt = now(ctx);
    wirePrg(ctx);
    wireChr(ctx);
    wireNametables(ctx);
    schedule(ctx);
  },

  read(ctx, bus, address) {
    if (address === 0x5000 || address === 0x5400 || address === 0x5c00) {
      return Number(ctx.settings.get("jumper")) << 6;
    }
    const s = ctx.state;
    switch (address & 0xf803) {
      case 0x5800: return (s.mulA * s.mulB) & 0xff;
      case 0x5801: return (s.mulA * s.mulB) >> 8;
      case 0x5802: return s.acc;
      case 0x5803: return s.test;
      default: return undefined;
    }
  },

  write(ctx, bus, address, value) {
    const s = ctx.state;
    if (address < 0x8000) {
      switch (address & 0xf803) {
        case 0x5800: s.mulA = value; break;
        case 0x5801: s.mulB = value; break;
        case 0x5802: s.acc = (s.acc + value) & 0xff; break;
        case 0x5803: s.acc = 0; s.test = value; break;
        default: break;
      }
      return;
    }
    const group = address >> 12;
    if (group === 0xc) {
      writeIrq(ctx, address & 7, value);
      return;
    }
    if ((address & 0x0800) !== 0) return;
    switch (group) {
      case 0x8:
        s[kPrg[address & 3]] = value & 0x7f;
        wirePrg(ctx);
        break;
      case 0x9: {
        const n = kChr[address & 7];
        s[n] = (s[n] & 0xff00) | value;
        wireChr(ctx);
        break;
      }
      case 0xa: {
        const n = kChr[address & 7];
        s[n] = (value << 8) | (s[n] & 0xff);
        wireChr(ctx);
        break;
      }
      case 0xb:
        if ((address & 4) === 0) {
          s[kNt[address & 3]] = value;
          wireNametables(ctx);
        }
        break;
      case 0xd:
        switch (address & 3) {
          case 0:
            s.mode = value;
            wirePrg(ctx);
            wireChr(ctx);
            break;
          case 1:
            s.mirror = value;
            wireNametables(ctx);
            break;
          case 2: s.d002 = value; break;
          default:
            s.outer = value;
            wirePrg(ctx);
            wireChr(ctx);
            break;
        }
        break;
      default:
        break;
    }
  },

  onTimer(ctx, name) {
    settle(ctx);
    if (ctx.state.irqOn !== 0) ctx.irq.assert();
    schedule(ctx);
  },

  onA12(ctx) {
    const s = ctx.state;
    if ((s.irqMode & 3) !== 1) return;
    const d = direction(s);
    if (d === 0) return;
    const m = (s.irqMode & 4) !== 0 ? 7 : 0xff;
    const low = s.prescaler & m;
    if (d === 1) {
      s.prescaler = (s.prescaler & ~m) | ((low + 1) & m);
      if (low !== m) return;
      s.counter = (s.counter + 1) & 0xff;
      if (s.counter === 0 && s.irqOn !== 0) ctx.irq.assert();
    } else {
      s.prescaler = (s.prescaler & ~m) | ((low - 1) & m);
      if (low !== 0) return;
      s.counter = (s.counter - 1) & 0xff;
      if (s.counter === 0xff && s.irqOn !== 0) ctx.irq.assert();
    }
  },
};
