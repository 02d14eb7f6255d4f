// include: bandai-fcg.js

// The LZ93D50's serial EEPROM, a slave on the two lines that $xxxD drives: bit 5 SCL, bit 6
// SDA, bit 7 lets the EEPROM's SDA through to bit 4 of $6000-$7FFF reads. Mapper 16 has a
// 24C02 (device byte 1010xxxR, then a word address; 8-byte write pages); mapper 159 an
// X24C01, whose first byte is the 7-bit word address and R (4-byte pages). Bytes are taken
// MSB first; each written byte is stored once its ninth clock acknowledges it.
// kAckRead: the acknowledge clock of a read request, after which the data goes out.
const kIdle = 0, kDevice = 1, kWord = 2, kWriteData = 3, kReadData = 4, kAckRead = 5;

function eeprom(ctx) {
  const e = ctx.storage("eeprom");
  return e.size > 0 ? e : null;
}

function x24c01(ctx) {
  return ctx.header.mapper === 159;
}

function eeSize(ctx, e) {
  return x24c01(ctx) ? Math.min(128, e.size) : Math.min(256, e.size);
}

// The next byte goes out and the address moves past it, so a later current-address read
// continues after it.
function startReading(ctx, e) {
  const s = ctx.state;
  const size = eeSize(ctx, e);
  s.eeMode = kReadData;
  s.eeShift = e.read(s.eeAddress % size);
  s.eeAddress = (s.eeAddress + 1) % size;
}

// A whole byte came in on the eighth clock: true when the EEPROM acknowledges it.
function received(ctx, e) {
  const s = ctx.state;
  const b = s.eeShift;
  switch (s.eeMode) {
    case kDevice:
      if (x24c01(ctx)) {
        s.eeAddress = b >> 1;
        s.eeMode = (b & 1) !== 0 ? kAckRead : kWriteData;
        return true;
      }
      if ((b & 0xf0) !== 0xa0) {
        s.eeMode = kIdle;
        return false;
      }
      s.eeMode = (b & 1) !== 0 ? kAckRead : kWord;
      return true;
    case kWord:
      s.eeAddress = b;
      s.eeMode = kWriteData;
      return true;
    case kWriteData: {
      const size = eeSize(ctx, e);
      const page = x24c01(ctx) ? 4 : 8;
      e.write(s.eeAddress % size, b);
      s.eeAddress = (s.eeAddress & ~(page - 1)) | ((s.eeAddress + 1) & (page - 1));
      return true;
    }
    default:
      return false;
  }
}

function clockRise(ctx, e) {
  const s = ctx.state;
  if (s.eeMode === kIdle) return;
  s.eeBit = s.eeBit + 1;
  if (s.eeMode === kReadData) {
    if (s.eeBit === 9) s.eeMasterAck = s.eeData === 0 ? 1 : 0;
  } else if (s.eeBit <= 8) {
    s.eeShift = ((s.eeShift << 1) | s.eeData) & 0xff;
  }
}

function clockFall(ctx, e) {
  const s = ctx.state;
  if (s.eeMode === kIdle) return;
  if (s.eeMode === kReadData) {
    if (s.eeBit < 8) {
      s.eeOut = (s.eeShift >> (7 - s.eeBit)) & 1;
    } else if (s.eeBit === 8) {
      s.eeOut = 1;
    } else if (s.eeMasterAck !== 0) {
      startReading(ctx, e);
      s.eeBit = 0;
      s.eeOut = s.eeShift >> 7;
    } else {
      s.eeMode = kIdle;
      s.eeOut = 1;
    }
    return;
  }
  if (s.eeBit === 8) {
    s.eeOut = received(ctx, e) ? 0 : 1;
  } else if (s.eeBit === 9) {
    s.eeBit = 0;
    s.eeOut = 1;
    if (s.eeMode === kAckRead) {
      startReading(ctx, e);
      s.eeOut = s.eeShift >> 7;
    }
  }
}

function eepromControl(ctx, value) {
  const s = ctx.state;
  const e = eeprom(ctx);
  const scl = (value >> 5) & 1;
  const sda = (value >> 6) & 1;
  s.eeReadEnable = value >> 7;
  if (e !== null) {
    if (s.eeClock === 1 && scl === 1 && sda !== s.eeData) {
      // SDA moving while SCL is high: falling is a start, rising a stop.
      s.eeMode = sda === 0 ? kDevice : kIdle;
      s.eeBit = 0;
      s.eeOut = 1;
    } else if (s.eeClock === 0 && scl === 1) {
      s.eeData = sda;
      clockRise(ctx, e);
    } else if (s.eeClock === 1 && scl === 0) {
      clockFall(ctx, e);
    }
  }
  s.eeClock = scl;
  s.eeData = sda;
}

// Only bit 4 is the EEPROM's; the rest is what an absolute read leaves on the bus, the
// address's high byte.
function eepromRead(ctx, address) {
  const s = ctx.state;
  if (s.eeReadEnable === 0 || eeprom(ctx) === null) return undefined;
  return ((address >> 8) & 0xef) | (s.eeOut << 4);
}

// FCG-1/2 (submapper 4) decodes $6000-$7FFF, the LZ93D50 (submapper 5, mapper 159)
// $8000-$FFFF; an old header without a submapper gets both.
function lz93d50(header) {
  return header.mapper === 159 || header.variant === 5;
}

// $xxxD is the LZ93D50's: at $8000-$FFFF only.
function lz93d50Write(header, address) {
  return address >= 0x8000;
}

function decodes(header, address) {
  if (lz93d50(header)) return address >= 0x8000;
  if (header.variant === 4) return address < 0x8000;
  return true;
}

export default {
  reset(ctx, kind) {
    if (kind === "power") ctx.state.eeOut = 1;
    settle(ctx);
    schedule(ctx);
  },

  onTimer(ctx, name) {
    irqTimer(ctx);
  },

  read(ctx, bus, address) {
    if (!lz93d50(ctx.header) && ctx.header.variant === 4) return undefined;
    return eepromRead(ctx, address);
  },

  write(ctx, bus, address, value) {
    if (!decodes(ctx.header, address)) return;
    const r = address & 0x0f;
    if (r === 0x0d && lz93d50Write(ctx.header, address)) eepromControl(ctx, value);
    else if (r < 8) ctx.window("chr" + r).setBank(value);
    else if (r === 8) ctx.window("prg0").setBank(value & 0x0f);
    else common(ctx, r, value, lz93d50(ctx.header));
  },
};
