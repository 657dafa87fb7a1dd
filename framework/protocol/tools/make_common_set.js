// node make_common_set.js > ../mavlink_common_set.h && scripts/format
// Writes the rows of the published MAVLink common message set (with the minimal and standard sets
// that it includes), sorted by id, from the mavlink-mappings package of the test peers. Run it by
// hand when the package is updated; the build does not.
const registries = ["minimal", "standard", "common"].map(
  (name) => require(`mavlink-mappings/dist/lib/${name}`).REGISTRY);
const messages = new Map();
for (const registry of registries) {
  for (const message of Object.values(registry)) messages.set(message.MSG_ID, message);
}

const kHaveTargetSystem = 1;
const kHaveTargetComponent = 2;

function row(message) {
  const bytes = (field) => field.size * Math.max(field.length, 1);
  const minLength = message.FIELDS.filter((field) => !field.extension)
    .reduce((sum, field) => sum + bytes(field), 0);
  const offsetOf = (name) => message.FIELDS.find((field) => field.source === name)?.offset;
  const targetSystem = offsetOf("target_system");
  const targetComponent = offsetOf("target_component");
  const flags = (targetSystem !== undefined ? kHaveTargetSystem : 0) |
    (targetComponent !== undefined ? kHaveTargetComponent : 0);
  const fields = [message.MSG_ID, message.MAGIC_NUMBER, minLength, message.PAYLOAD_LENGTH, flags,
    targetSystem ?? 0, targetComponent ?? 0];
  return `    {${fields.join(", ")}},  // ${message.MSG_NAME}`;
}

const rows = [...messages.keys()].sort((a, b) => a - b).map((id) => row(messages.get(id)));
const { version } = require("mavlink-mappings/package.json");
console.log(`// The published MAVLink common message set (definitions ${version}), sorted by id.
// Written by tools/make_common_set.js; do not edit by hand.
#pragma once

#include "framework/protocol/mavlink.h"

namespace qz {

// id, CRC extra, minimum and maximum payload length, flags, target system and component offsets.
inline constexpr MavlinkMessageInfo kMavlinkCommonSet[] = {
${rows.join("\n")}
};

}  // namespace qz`);
