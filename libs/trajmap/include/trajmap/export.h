#pragma once

// Marks what libtrajmap.so exports; everything else is hidden.
#define TRAJMAP_EXPORT __attribute__((visibility("default")))
