// split_frames.js EXTRAS < FRAMES
// Prints the id and the payload of every frame that node-mavlink accepts. EXTRAS is a JSON object
// that maps message ids to their CRC extra bytes.
const { MavLinkPacketSplitter, MavLinkPacketParser } = require("node-mavlink");

process.stdin
  .pipe(new MavLinkPacketSplitter({}, { magicNumbers: JSON.parse(process.argv[2]) }))
  .pipe(new MavLinkPacketParser())
  .on("data", ({ header, payload }) =>
    console.log(header.msgid, payload.subarray(0, header.payloadLength).toString("hex")));
