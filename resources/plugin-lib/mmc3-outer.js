// The outer-bank register of an MMC3 multicart at $6000-$7FFF, as most such boards have it:
// cleared at every reset, and taken only while the MMC3 lets its RAM be written ("writable":
// enabled and not write-protected), while it is enabled ("enabled"), or always ("any"); a board
// whose register locks itself names the lock bit. wire(ctx) maps the banks from ctx.state.outer
// and the MMC3; latch(address, value) is the new register value, or undefined for a write that
// is not to the register.
function mmc3OuterBoard(wire, { gate = "writable", lock = 0, latch }) {
  const open = (ctx) => {
    if (gate === "any") return true;
    const protect = ctx.circuit("mmc3").get("ramProtect");
    return gate === "enabled" ? (protect & 0x80) !== 0 : (protect & 0xc0) === 0x80;
  };
  return {
    reset(ctx, kind) {
      ctx.state.outer = 0;
      wire(ctx);
    },

    onCircuit(ctx, id) {
      wire(ctx);
    },

    write(ctx, bus, address, value) {
      if ((ctx.state.outer & lock) !== 0 || !open(ctx)) return;
      const outer = latch(address, value);
      if (outer === undefined) return;
      ctx.state.outer = outer;
      wire(ctx);
    },
  };
}
