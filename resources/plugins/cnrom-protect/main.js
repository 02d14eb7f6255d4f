// The board wires two data lines to the CHR ROM's enables. Submappers 4-7 name the value of
// D1-D0 that enables it; for an old header without a submapper the usual rule holds: any
// value with a low nibble other than 0, except $13.
function enabled(variant, value) {
  if (variant >= 4 && variant <= 7) return (value & 3) === variant - 4;
  return (value & 0x0f) !== 0 && value !== 0x13;
}

export default {
  write(ctx, bus, address, value) {
    const chr = ctx.window("chr");
    if (enabled(ctx.header.variant, value)) chr.setBank(0);
    else chr.unmap();
  },
};
