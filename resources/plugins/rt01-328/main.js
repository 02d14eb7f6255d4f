// A test cartridge whose EPROM holds "weak bits": the program sums $CE80-$CEFF and $FE80-$FEFF
// and waits for the sum to change. Those reads give 1111 RR1R with R random. The CHR windows
// take 2 KiB banks 0-3 in turn, which wraps to the one 2 KiB chip of the cartridge and keeps a
// larger CHR ROM in order. Guess: the page's mask ($BFFF) makes $8E80-$8EFF and $BE80-$BEFF
// the same weak areas, as A14 does not reach a 16 KiB ROM.
export default {
  read(ctx, bus, address) {
    const r = ctx.random(8);
    return 0xf2 | ((r & 6) << 1) | (r & 1);
  },
};
