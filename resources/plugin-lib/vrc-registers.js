// The VRC2/VRC4 register file, shared by Konami's boards and the clones that copy it (the
// including script gives vrc-irq.js first and a showChr(ctx, index, bank) that maps a CHR
// bank to its window). vrcWrite takes the register group (CPU A14-A12, $8000 -> 0) and the
// two register-select lines as the board wires them:
//   0 PRG bank at $8000 (or $C000 when swapped)       1 mirroring; r 2 bit 1 the PRG swap (VRC4)
//   2 PRG bank at $A000                                3-6 CHR banks, low then high nibble
//   7 interrupt latch nibbles, control, acknowledge (VRC4)
// VRC2 has 4-bit CHR high nibbles, one mirroring bit and no interrupt.
const kMirroring = ["vertical", "horizontal", "single0", "single1"];
// The CHR state items' names, built once rather than on every write.
const kChrNames = ["chr0", "chr1", "chr2", "chr3", "chr4", "chr5", "chr6", "chr7"];

function applyPrg(ctx) {
  const s = ctx.state;
  const last2 = ctx.window("prg0").bankCount - 2;
  ctx.window("prg0").setBank(s.swap !== 0 ? last2 : s.prg0);
  ctx.window("prg2").setBank(s.swap !== 0 ? s.prg0 : last2);
}

function applyChr(ctx, index) {
  const bank = ctx.state[kChrNames[index]];
  showChr(ctx, index, ctx.header.mapper === 22 ? bank >> 1 : bank);  // VRC2a drops bit 0
}

function vrcWrite(ctx, group, r, value, vrc2) {
  const s = ctx.state;
  switch (group) {
    case 0:
      s.prg0 = value & 0x1f;
      applyPrg(ctx);
      return;
    case 1:
      if (vrc2 || r < 2) {
        if (ctx.header.mirroring !== "four") {
          ctx.nametable.set(kMirroring[vrc2 ? value & 1 : value & 3]);
        }
      } else if (r === 2) {
        s.swap = (value >> 1) & 1;
        applyPrg(ctx);
      }
      return;
    case 2:
      ctx.window("prg1").setBank(value & 0x1f);
      return;
    case 7:
      if (vrc2) return;
      if (r === 0) s.irqLatch = (s.irqLatch & 0xf0) | (value & 0x0f);
      else if (r === 1) s.irqLatch = (s.irqLatch & 0x0f) | ((value & 0x0f) << 4);
      else if (r === 2) irqControl(ctx, value);
      else irqAcknowledge(ctx);
      return;
    default: {
      const index = (group - 3) * 2 + (r >> 1);
      const name = kChrNames[index];
      if ((r & 1) === 0) s[name] = (s[name] & 0x1f0) | (value & 0x0f);
      else s[name] = (s[name] & 0x0f) | ((value & (vrc2 ? 0x0f : 0x1f)) << 4);
      applyChr(ctx, index);
    }
  }
}
