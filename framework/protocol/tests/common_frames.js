// common_frames.js
// Prints, as JSON, two frames of every message of the published common set as node-mavlink packs
// them: one with every field set, and one of zeros, which the packer trims to a single byte. Each
// entry gives the id, the full payload length and the frame in hex.
const { MavLinkProtocolV2, minimal, common } = require("node-mavlink");
const standard = require("mavlink-mappings/dist/lib/standard");

// Every element of the field is `number`, or zero.
function value(field, number) {
  if (field.type === "char[]") return number ? "x".repeat(field.length) : "";
  const element = field.type.replace("[]", "");
  const one = element.endsWith("64_t") ? BigInt(number) : element === "char" ? "x" : number;
  return field.type.endsWith("[]") ? Array(field.length).fill(one) : one;
}

const classes = new Map();
for (const registry of [minimal.REGISTRY, standard.REGISTRY, common.REGISTRY]) {
  for (const clazz of Object.values(registry)) classes.set(clazz.MSG_ID, clazz);
}

const protocol = new MavLinkProtocolV2(1, 1);
const frames = [];
for (const clazz of [...classes.values()].sort((a, b) => a.MSG_ID - b.MSG_ID)) {
  const set = new clazz();
  const zeros = new clazz();
  clazz.FIELDS.forEach((field, index) => {
    set[field.name] = value(field, (index % 100) + 1);
    zeros[field.name] = value(field, 0);
  });
  for (const message of [set, zeros]) {
    const frame = protocol.serialize(message, 0);
    frames.push({ id: clazz.MSG_ID, length: clazz.PAYLOAD_LENGTH, frame: frame.toString("hex") });
  }
}
console.log(JSON.stringify(frames));
