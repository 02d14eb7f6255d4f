// $5100 PRG mode, $5101 CHR mode, $5102/$5103 PRG RAM protect (writable only while they
// hold 2 and 1), $5104 ExRAM mode, $5105 nametable sources (2 bits per quarter: CIRAM page
// 0, page 1, ExRAM, fill), $5106/$5107 fill tile and palette, $5113 the RAM bank at $6000,
// $5114-$5117 the PRG banks (bit 7 ROM, else RAM; $5117 always ROM), $5120-$512B the CHR
// banks, $5130 their upper bits, $5203/$5204 the scanline IRQ, $5205/$5206 the multiplier.
//
// The chip counts scanlines by watching the picture unit's nametable fetches, which a script
// does not see: the count steps on the filtered A12 rise of each rendered line (the sprite
// fetches with the background at $0000), 28 CPU cycles later so that it lands where the
// chip's own detection does, at the start of the next line. A line with no rise for over a
// line's time ends the frame. The chip picks the sprite or background CHR set by the fetch
// it sees and $2000's sprite size, which a script does not see either: every fetch uses the
// set written last, as the chip does for 8x8 sprites.
//
// Most lines' steps change nothing but the count: a rise whose step would only count a line
// (in the frame, no IRQ compare to meet, well before the idle time) counts it at once, with
// its step's cycle kept, by the chip's own line counter and without a call here. The idle
// end is not a timer moved on every line: whoever looks at the in-frame flag first asks
// whether the idle time has passed since the last step (a long timer settles a frame whose
// rendering stopped and that nobody looks at).

const kStepDelay = 28;
const kIdle = 170;
// Cycles kept clear of the idle time by a line counted at once.
const kQuickMargin = 4;
// The settling timer, well inside the 32-bit cycle stamps' range.
const kSettle = 0x40000000;

// The frame ends once kIdle cycles have passed since the last step with no new one.
function settle(ctx) {
  const s = ctx.state;
  if (s.inFrame !== 0 && (((ctx.cycle() >>> 0) - s.stepCycle) | 0) >= kIdle) endFrame(ctx);
}

function ramBank(ctx, bank) {
  const chips = ctx.storage("wram").size >> 13;
  if (chips === 2) return (bank >> 2) & 1; // two 8 KiB chips, picked by bit 2
  return bank & 7;
}

function ramWritable(ctx) {
  return ctx.state.protect1 === 2 && ctx.state.protect2 === 1;
}

// One 8 KiB PRG window onto ROM bank `rom` or, for bit 7 clear, RAM.
function mapPrg(ctx, i, value, bank) {
  const w = ctx.window("prg" + i);
  if (i < 3 && (value & 0x80) === 0) {
    w.select("wram", ramBank(ctx, bank));
    w.setAccess(ramWritable(ctx) ? "rw" : "r");
  } else {
    w.select("prg", bank & 0x7f);
    w.setAccess("r");
  }
}

function wirePrg(ctx) {
  const s = ctx.state;
  const ram = ctx.window("ram");
  ram.select("wram", ramBank(ctx, s.ramBank));
  ram.setAccess(ramWritable(ctx) ? "rw" : "r");
  const p = [s.prg0, s.prg1, s.prg2, s.prg3];
  switch (s.prgMode) {
    case 0: {
      const b = p[3] & 0x7c;
      for (let i = 0; i < 4; ++i) mapPrg(ctx, i, 0x80, b + i);
      break;
    }
    case 1:
      mapPrg(ctx, 0, p[1], p[1] & 0x7e);
      mapPrg(ctx, 1, p[1], (p[1] & 0x7e) + 1);
      mapPrg(ctx, 2, 0x80, p[3] & 0x7e);
      mapPrg(ctx, 3, 0x80, (p[3] & 0x7e) + 1);
      break;
    case 2:
      mapPrg(ctx, 0, p[1], p[1] & 0x7e);
      mapPrg(ctx, 1, p[1], (p[1] & 0x7e) + 1);
      mapPrg(ctx, 2, p[2], p[2] & 0x7f);
      mapPrg(ctx, 3, 0x80, p[3] & 0x7f);
      break;
    default:
      for (let i = 0; i < 4; ++i) mapPrg(ctx, i, p[i], p[i] & 0x7f);
  }
}

// The eight CHR windows, looked up once.
let chrWindows = null;
function chrWindow(ctx, i) {
  if (chrWindows === null) {
    chrWindows = [];
    for (let k = 0; k < 8; ++k) chrWindows.push(ctx.window("chr" + k));
  }
  return chrWindows[i];
}

// The CHR bank registers' state items, named once: a name built per access costs a number
// to string conversion each time.
const kChrA = ["chrA0", "chrA1", "chrA2", "chrA3", "chrA4", "chrA5", "chrA6", "chrA7"];
const kChrB = ["chrB0", "chrB1", "chrB2", "chrB3"];
const kPrg = ["prg0", "prg1", "prg2", "prg3"];

// The 1 KiB banks of the eight CHR windows from one register set: set A has eight
// registers, set B four (repeated for $1000-$1FFF). With `only`, just the windows register
// `only` of the set in force feeds: a write that leaves the set as it was moves no others.
function wireChr(ctx, only) {
  const s = ctx.state;
  const setA = s.chrSet === 0;
  const names = setA ? kChrA : kChrB;
  const size = 8 >> s.chrMode; // 1 KiB banks per register: 8, 4, 2, 1
  if (only === undefined) {
    for (let i = 0; i < 8; ++i) {
      const r = (i | (size - 1)) & 7;
      const index = setA ? r : r & 3;
      chrWindow(ctx, i).setBank(s[names[index]] * size + (i & (size - 1)));
    }
    return;
  }
  // Window i reads register ((i | (size - 1)) & 7), taken mod 4 in set B: register r feeds
  // the size windows up to r when its low bits are all set, and none otherwise.
  const bank = s[names[only]] * size;
  for (let r = only; r < 8; r += setA ? 8 : 4) {
    if ((r & (size - 1)) !== size - 1) continue;
    for (let i = r - (size - 1); i <= r; ++i) chrWindow(ctx, i).setBank(bank + (i & (size - 1)));
  }
}

function wireNametables(ctx) {
  const s = ctx.state;
  for (let q = 0; q < 4; ++q) {
    const source = (s.ntMap >> (q * 2)) & 3;
    if (source < 2) ctx.nametable.map(q, source === 0 ? "ciram0" : "ciram1");
    else if (source === 3) ctx.nametable.map(q, "fill");
    else ctx.nametable.map(q, s.exMode < 2 ? "exram" : "blank");
  }
}

// ExRAM reads from the CPU only in its two RAM modes.
function wireExram(ctx) {
  if (ctx.state.exMode >= 2) ctx.window("exram").setOffset(0);
  else ctx.window("exram").unmap();
}

function fillTiles(ctx) {
  const fill = ctx.storage("fill");
  const t = ctx.state.fillTile;
  for (let i = 0; i < 960; ++i) fill.write(i, t);
}

function fillAttributes(ctx) {
  const fill = ctx.storage("fill");
  const a = ctx.state.fillAttr * 0x55;
  for (let i = 960; i < 1024; ++i) fill.write(i, a);
}

function wireIrq(ctx) {
  const s = ctx.state;
  if (s.irqPending !== 0 && s.irqEnabled !== 0) ctx.irq.assert();
  else ctx.irq.release();
}

function wireAll(ctx) {
  wirePrg(ctx);
  wireChr(ctx);
  wireNametables(ctx);
  wireExram(ctx);
  wireIrq(ctx);
}

// The chip's detection of a new line: the first one of a frame starts the count at 0.
function step(ctx) {
  const s = ctx.state;
  settle(ctx);
  s.stepCycle = ctx.cycle() >>> 0;
  if (s.inFrame === 0) {
    s.inFrame = 1;
    s.line = 0;
    s.irqPending = 0;
    wireIrq(ctx);
  } else if (s.line >= 239) {
    endFrame(ctx); // no fetches after line 239: the chip sees no line 240
    return;
  } else {
    s.line = s.line + 1;
    // Only the compare moves the IRQ line here: the other lines leave it as it is.
    if (s.line === s.irqLine) {
      s.irqPending = 1;
      wireIrq(ctx);
    }
  }
  ctx.timer.after("idle", kSettle);
}

function endFrame(ctx) {
  ctx.state.inFrame = 0;
  ctx.timer.cancel("idle");
}

function write(ctx, address, value) {
  const s = ctx.state;
  if (address >= 0x5c00) {
    if (s.exMode === 3) return;
    // In the nametable modes the CPU writes only while the picture is drawn, else 0.
    if (s.exMode < 2) settle(ctx);
    const v = s.exMode < 2 && s.inFrame === 0 ? 0 : value;
    ctx.storage("exram").write(address - 0x5c00, v);
    return;
  }
  switch (address) {
    case 0x5100:
      s.prgMode = value & 3;
      wirePrg(ctx);
      return;
    case 0x5101:
      s.chrMode = value & 3;
      wireChr(ctx);
      return;
    case 0x5102:
      s.protect1 = value & 3;
      wirePrg(ctx);
      return;
    case 0x5103:
      s.protect2 = value & 3;
      wirePrg(ctx);
      return;
    case 0x5104:
      s.exMode = value & 3;
      wireNametables(ctx);
      wireExram(ctx);
      return;
    case 0x5105:
      s.ntMap = value;
      wireNametables(ctx);
      return;
    case 0x5106:
      s.fillTile = value;
      fillTiles(ctx);
      return;
    case 0x5107:
      s.fillAttr = value & 3;
      fillAttributes(ctx);
      return;
    case 0x5113:
      s.ramBank = value;
      wirePrg(ctx);
      return;
    case 0x5130:
      s.chrHigh = value & 3;
      return;
    case 0x5203:
      s.irqLine = value;
      return;
    case 0x5204:
      s.irqEnabled = value >> 7;
      wireIrq(ctx);
      return;
    case 0x5205:
      s.mulA = value;
      return;
    case 0x5206:
      s.mulB = value;
      return;
  }
  if (address >= 0x5114 && address <= 0x5117) {
    s[kPrg[address - 0x5114]] = value;
    wirePrg(ctx);
  } else if (address >= 0x5120 && address <= 0x512b) {
    const bank = (s.chrHigh << 8) | value;
    const before = s.chrSet;
    let index;
    if (address < 0x5128) {
      index = address - 0x5120;
      s[kChrA[index]] = bank;
      if (before !== 0) s.chrSet = 0;
    } else {
      index = address - 0x5128;
      s[kChrB[index]] = bank;
      if (before !== 1) s.chrSet = 1;
    }
    wireChr(ctx, s.chrSet === before ? index : undefined);
  }
}

export default {
  reset(ctx, kind) {
    const s = ctx.state;
    if (kind === "power") {
      s.prgMode = 3;
      s.chrMode = 3;
      s.prg0 = 0xff;
      s.prg1 = 0xff;
      s.prg2 = 0xff;
      s.prg3 = 0xff;
      s.mulA = 0xff;
      s.mulB = 0xff;
      fillTiles(ctx);
      fillAttributes(ctx);
    }
    s.inFrame = 0;
    s.irqPending = 0;
    wireAll(ctx);
    ctx.a12.countLines("line", "inFrame", "stepCycle", "irqLine", 239,
                       kIdle - kStepDelay - kQuickMargin, kStepDelay);
  },

  write(ctx, bus, address, value) {
    write(ctx, address, value);
  },

  read(ctx, bus, address) {
    const s = ctx.state;
    if (address === 0x5204) {
      settle(ctx);
      const v = (s.irqPending << 7) | (s.inFrame << 6);
      s.irqPending = 0;
      wireIrq(ctx);
      return v;
    }
    if (address === 0x5205) return (s.mulA * s.mulB) & 0xff;
    if (address === 0x5206) return (s.mulA * s.mulB) >> 8;
    return undefined;
  },

  // Only the rises the chip's line counter leaves: each is a step 28 cycles on.
  onA12(ctx) {
    ctx.timer.after("step", kStepDelay);
  },

  onTimer(ctx, name) {
    if (name === "step") {
      step(ctx);
    } else {
      settle(ctx);
      if (ctx.state.inFrame !== 0) ctx.timer.after("idle", kSettle);
    }
  },
};
