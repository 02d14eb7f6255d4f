// A 6-bit inverting buffer answers reads where A14 and A8 are set below $6000 with the
// address's low six bits inverted; D7-D6 keep the bus's last value, the address's high byte
// for the absolute reads the games use.
export default {
  read(ctx, bus, address) {
    if ((address & 0x0100) === 0) return undefined;
    return ((address >> 8) & 0xc0) | (~address & 0x3f);
  },
};
