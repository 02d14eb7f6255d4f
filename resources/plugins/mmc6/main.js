// The MMC3 circuit banks and counts; the script sits in front of it for the MMC6's RAM:
// $8000 bit 5 enables the 1 KiB RAM (clear, it also clears and locks $A001); $A001 bits
// 7/6 let $7200-$73FF be read/written, bits 5/4 the same for $7000-$71FF. A half that is
// not readable is not writable either; with one half readable the other reads as 0 (the
// "zero" storage, never written), with neither the RAM leaves the bus undriven.
function wire(ctx) {
  const s = ctx.state;
  const p = s.ramEnable !== 0 ? s.protect : 0;
  const any = (p & 0xa) !== 0;
  for (let i = 0; i < 8; ++i) {
    const w = ctx.window("ram" + i);
    const half = i & 1;
    const read = (p >> (half * 2 + 1)) & 1;
    const write = (p >> (half * 2)) & 1;
    if (!any) {
      w.unmap();
    } else if (read !== 0) {
      w.select("wram", half);
      w.setAccess(write !== 0 ? "rw" : "r");
    } else {
      w.select("zero", 0);
      w.setAccess("r");
    }
  }
}

export default {
  reset(ctx, kind) {
    if (kind === "power") wire(ctx);
  },

  write(ctx, bus, address, value) {
    const s = ctx.state;
    const r = address & 0xe001;
    if (r === 0xa001) {
      if (s.ramEnable !== 0) s.protect = value >> 4;
      wire(ctx);
      return;
    }
    ctx.circuit("mmc3").write(address, value);
    if (r === 0x8000) {
      s.ramEnable = (value >> 5) & 1;
      if (s.ramEnable === 0) s.protect = 0;
      wire(ctx);
    }
  },
};
