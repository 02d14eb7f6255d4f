// The X1-005 registers of the shared piece; the board's wiring comes from the header's mapper.
// include: taito-x1-005.js

export default taitoX1005;
